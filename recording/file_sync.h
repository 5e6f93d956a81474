// Puts what has been written to an open file on the disk, so that a
// recording survives a flat battery and not only a crash of the program.
// One file per system.
#pragma once

namespace varnok {

// `handle` is the file's descriptor (QFile::handle()). False when the
// system reports a failure.
bool SyncToDisk(int handle);

}  // namespace varnok
