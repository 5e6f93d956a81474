/*
 * One function-local static holds the link, channel, clock and Sock, and the first call to any of
 * the three accessors builds it.
 */
#include "link/program_link.h"

#include <memory>

#include "link/native_serial_channel.h"

namespace varnok {

namespace {

struct ProgramLink {
    Link link;
    std::unique_ptr<SerialChannel> channel = NativeSerialChannel(link);
    SteadyClock clock;
    // Declared last, so it is built after what it uses and destroyed before it.
    CSock sock{link, *channel, clock};
};

ProgramLink& Program() {
    static ProgramLink program;
    return program;
}

}  // namespace

CSock& Sock() {
    return Program().sock;
}

Link& SockLink() {
    return Program().link;
}

Clock& ProgramClock() {
    return Program().clock;
}

}  // namespace varnok
