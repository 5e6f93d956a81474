// The serial channel of the system the program is built for: the POSIX
// channel or the Windows one. Each defines this function in its own file,
// and the build compiles the one file that fits.
#pragma once

#include <memory>

#include "link/link.h"
#include "link/serial_channel.h"

namespace varnok {

// A channel that drives `link`; the Link must outlive it.
std::unique_ptr<SerialChannel> NativeSerialChannel(Link& link);

}  // namespace varnok
