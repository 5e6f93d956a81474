/*
 * POSIX version: fdatasync; a negative descriptor fails without any call.
 */
#include <unistd.h>

#include "recording/file_sync.h"

namespace varnok {

bool SyncToDisk(int handle) {
    return handle >= 0 && fdatasync(handle) == 0;
}

}  // namespace varnok
