#include "link/program_link.h"

#include <memory>

#include "link/native_serial_channel.h"

namespace varnok {

namespace {

struct ProgramLink {
    Link link;
    std::unique_ptr<SerialChannel> channel = NativeSerialChannel(link);
    SteadyClock clock;
    CSock sock{link, *channel, clock};
};

}  // namespace

CSock& Sock() {
    static ProgramLink program;
    return program.sock;
}

}  // namespace varnok
