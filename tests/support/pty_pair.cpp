/*
 * Creates a pseudo-terminal, keeps its master for the test plus a second open descriptor on the
 * slave, and moves bytes through the master with polled non-blocking calls. Read stops at a byte
 * count or a deadline, and ReadUntilQuiet stops at a gap in traffic or a deadline. HangUp closes
 * both descriptors and marks them -1, so when the destructor calls it again nothing is closed
 * twice.
 */
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

#include "link/posix_line.h"

namespace varnok::test {

PtyPair::PtyPair() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        throw std::runtime_error("cannot create a pseudo-terminal");
    }
    char name[128] = {};
    if (ptsname_r(master, name, sizeof name) != 0) {
        throw std::runtime_error("cannot name the pseudo-terminal");
    }
    slavePath = name;
    slaveHold = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    // The master side passes bytes through unchanged.
    posix_line::SetRawMode(master);
}

PtyPair::~PtyPair() {
    HangUp();
}

void PtyPair::HangUp() {
    if (master >= 0) {
        close(master);
        master = -1;
    }
    if (slaveHold >= 0) {
        close(slaveHold);
        slaveHold = -1;
    }
}

void PtyPair::SuspendSlaveOutput(bool suspended) {
    // tcflow acts on the slave's output through slaveHold, so this works only while that hold is
    // open, that is before HangUp.
    if (tcflow(slaveHold, suspended ? TCOOFF : TCOON) != 0) {
        throw std::runtime_error("cannot stop or restart the pseudo-terminal's output");
    }
}

void PtyPair::Write(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A short write adds to done and the loop goes on; a refused write (EAGAIN on the full
        // non-blocking master) waits up to 100 ms for room and then retries.
        const ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            pollfd pfd{master, POLLOUT, 0};
            poll(&pfd, 1, 100);
        }
    }
}

std::vector<std::uint8_t> PtyPair::Read(std::size_t count, std::chrono::milliseconds limit) {
    std::vector<std::uint8_t> out;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (out.size() < count) {
        // The poll timeout is worked out again on each pass from one fixed deadline, so many small
        // arrivals cannot stretch the total past limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd pfd{master, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        std::uint8_t buffer[512];
        // Never asks for more than is still missing, so out ends with at most count bytes.
        const ssize_t n = read(master, buffer, std::min(sizeof buffer, count - out.size()));
        if (n > 0) {
            out.insert(out.end(), buffer, buffer + n);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            // EIO while nobody has the slave open: keep waiting for the opener.
            pollfd none{-1, 0, 0};
            // A poll on no descriptors serves as a 5 ms sleep, so the loop does not spin while
            // read keeps failing.
            poll(&none, 0, 5);
        }
    }
    return out;
}

std::vector<std::uint8_t> PtyPair::ReadUntilQuiet(std::chrono::milliseconds quiet,
                                                  std::chrono::milliseconds limit) {
    std::vector<std::uint8_t> out;
    const auto end = std::chrono::steady_clock::now() + limit;
    auto lastByte = std::chrono::steady_clock::now();
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // The quiet clock starts when the call starts, so if nothing arrives the call returns
        // empty after quiet, not after limit.
        if (now >= end || now - lastByte >= quiet) {
            break;
        }
        pollfd pfd{master, POLLIN, 0};
        if (poll(&pfd, 1, 5) > 0) {
            std::uint8_t buffer[512];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                out.insert(out.end(), buffer, buffer + n);
                lastByte = std::chrono::steady_clock::now();
            }
        }
    }
    return out;
}

}  // namespace varnok::test
