/*
 * Maps baud rates to termios speed constants through one table and puts a descriptor's line in raw
 * mode. MakeRaw builds the settings that SetRawMode and SetRawLine apply, while SetBaud changes
 * only the speed.
 */
#include "link/posix_line.h"

namespace varnok::posix_line {

namespace {

struct Speed {
    std::uint32_t baud;
    speed_t code;
};

constexpr Speed kSpeeds[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

void MakeRaw(termios& tio) {
    cfmakeraw(&tio);
    // CSIZE is cleared before CS8 is set because it masks the data-bit field; with CSTOPB, PARENB
    // and CRTSCTS off the line has one stop bit, no parity and no hardware flow control.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    // With both at 0, read returns at once with whatever has arrived, possibly nothing.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

}  // namespace

bool SpeedOf(std::uint32_t baud, speed_t& speed) {
    for (const Speed& s : kSpeeds) {
        if (s.baud == baud) {
            speed = s.code;
            return true;
        }
    }
    return false;
}

std::uint32_t BaudOf(speed_t speed) {
    for (const Speed& s : kSpeeds) {
        if (s.code == speed) return s.baud;
    }
    return 0;
}

bool SetRawMode(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    MakeRaw(tio);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool SetRawLine(int fd, std::uint32_t baud) {
    speed_t speed{};
    termios tio{};
    if (!SpeedOf(baud, speed) || tcgetattr(fd, &tio) != 0) return false;
    MakeRaw(tio);
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) return false;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool SetBaud(int fd, std::uint32_t baud) {
    speed_t speed{};
    termios tio{};
    if (fd < 0 || !SpeedOf(baud, speed) || tcgetattr(fd, &tio) != 0) return false;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) return false;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

std::uint32_t LineBaud(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return 0;
    // Only the output speed is read; SetRawLine and SetBaud always set both directions alike.
    return BaudOf(cfgetospeed(&tio));
}

std::chrono::nanoseconds ByteTime(std::uint32_t baud) {
    if (baud == 0) {
        return std::chrono::nanoseconds{0};
    }
    // At 9600 baud this is 10 * 1e9 / 9600 = 1,041,666 ns, about 1.04 ms per byte.
    return std::chrono::nanoseconds{10LL * 1'000'000'000LL / baud};
}

}  // namespace varnok::posix_line
