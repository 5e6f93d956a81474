// The serial channel as the session control sees it: open a port, change its
// baud rate, close it.
//
// SerialOpen readies the link state machine, opens and configures the port
// and starts the link thread, which runs one link step per received byte,
// per completed write and per 10 ms tick. SerialClose stops that thread and
// releases everything SerialOpen created; it is safe after a failed open and
// when nothing is open.
//
// A failed SerialOpen keeps why it failed (OpenError), for the window to
// tell the user beside its connection error.
//
// Threads: all four are called from one thread (the main thread in the
// program). The link's worker-side operations may run meanwhile; SerialClose
// waits until the link thread has left its step and released the link lock.
#pragma once

#include <cstdint>
#include <string>

namespace varnok {

// Why a port could not be opened, as far as the system says.
enum class PortError {
    None,          // the port opened and took its settings
    NoSuchPort,    // no device by that name, or no device behind the name
    NoPermission,  // the user may not open it (on Linux: not in the port's group)
    InUse,         // another program holds it
    Other,         // opened but not usable as a serial port, or another failure
};

class SerialChannel {
public:
    virtual ~SerialChannel() = default;
    // 1 on success, 0 when any step failed; call SerialClose either way.
    virtual int SerialOpen(const std::string& path, std::uint8_t ownAddress,
                           std::uint32_t baud) = 0;
    // Changes only the baud rate. 1 on success, 0 on failure.
    virtual int SerialSetBaud(std::uint32_t baud) = 0;
    virtual void SerialClose() = 0;
    // Why the last SerialOpen returned 0; None after one that returned 1, or
    // before any. SerialClose keeps it, so it can be asked after the close
    // that follows a failed open.
    virtual PortError OpenError() const = 0;
};

}  // namespace varnok
