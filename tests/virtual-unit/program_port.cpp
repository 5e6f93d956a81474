/*
 * Opens a port exclusively, raw and at a chosen speed, so a test can talk to a virtual unit from
 * the program's side of the line. All I/O is non-blocking and polled. After a failed open or a
 * Close, fd is -1, and Write and both reads return at once without doing anything. Request wraps
 * data in a frame that ends in an 8-bit sum.
 */
#include "tests/virtual-unit/program_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "link/frame.h"
#include "link/posix_line.h"

namespace varnok::test {

ProgramPort::ProgramPort(const std::string& path, std::uint32_t baud) {
    fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // TIOCEXCL makes later opens of this terminal fail for any opener without CAP_SYS_ADMIN.
    ioctl(fd, TIOCEXCL);
    posix_line::SetRawLine(fd, baud);
    // Discards anything queued before the line was set up, so reads see only bytes sent after the
    // open.
    tcflush(fd, TCIOFLUSH);
}

ProgramPort::~ProgramPort() {
    Close();
}

void ProgramPort::Close() {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

bool ProgramPort::SetBaud(std::uint32_t baud) {
    return posix_line::SetBaud(fd, baud);
}

void ProgramPort::Write(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            pollfd pfd{fd, POLLOUT, 0};
            // On a refused write, waits up to 100 ms for room and then retries the rest.
            poll(&pfd, 1, 100);
        }
    }
}

std::vector<std::uint8_t> ProgramPort::Read(std::size_t count, std::chrono::milliseconds limit) {
    std::vector<std::uint8_t> out;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (fd >= 0 && out.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        std::uint8_t buffer[512];
        // Asks for at most the bytes still wanted, so out never grows past count.
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - out.size()));
        if (n > 0) {
            out.insert(out.end(), buffer, buffer + n);
        }
    }
    return out;
}

std::vector<std::uint8_t> ProgramPort::ReadUntilQuiet(std::chrono::milliseconds quiet,
                                                      std::chrono::milliseconds limit) {
    std::vector<std::uint8_t> out;
    const auto end = std::chrono::steady_clock::now() + limit;
    auto last = std::chrono::steady_clock::now();
    while (fd >= 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end || now - last >= quiet) {
            break;
        }
        pollfd pfd{fd, POLLIN, 0};
        // Polls in 2 ms steps so the deadline and quiet checks run often; the quiet period counts
        // from the call's start until the first byte arrives.
        if (poll(&pfd, 1, 2) > 0) {
            std::uint8_t buffer[512];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                out.insert(out.end(), buffer, buffer + n);
                last = std::chrono::steady_clock::now();
            }
        }
    }
    return out;
}

std::vector<std::uint8_t> Request(const std::vector<std::uint8_t>& data) {
    LinkBuffer buffer;
    BuildFrame(buffer, 0x10, 0xF0, static_cast<std::uint16_t>(data.size()), data.data());
    const int length = FrameLength(buffer.frame);
    std::vector<std::uint8_t> frame(buffer.frame.begin(), buffer.frame.begin() + length - 1);
    // The cast on each step wraps the sum at 256; the result replaces the last byte that
    // BuildFrame wrote.
    std::uint8_t sum = 0;
    for (std::uint8_t b : frame) sum = static_cast<std::uint8_t>(sum + b);
    frame.push_back(sum);
    return frame;
}

}  // namespace varnok::test
