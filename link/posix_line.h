// The settings of a POSIX serial line, shared by the program's serial
// channel, the virtual unit and the tests: the table from baud rate to the
// terminal's speed constant, raw mode, and a byte's time on the line.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>

namespace varnok::posix_line {

// The terminal's speed constant for a baud rate; false for a rate the table
// does not hold (1200 to 115200 baud).
bool SpeedOf(std::uint32_t baud, speed_t& speed);

// The baud rate of a terminal speed constant; 0 for one the table does not hold.
std::uint32_t BaudOf(speed_t speed);

// Raw mode, the line's speed kept: 8 data bits, no parity, one stop bit,
// no flow control, no echo, reads that return at once.
bool SetRawMode(int fd);

// Raw mode at a baud rate.
bool SetRawLine(int fd, std::uint32_t baud);

// Changes only the speed, both ways.
bool SetBaud(int fd, std::uint32_t baud);

// The line's output speed in baud; 0 when it cannot be read or is not in the table.
std::uint32_t LineBaud(int fd);

// The time one byte takes on the line at `baud`: 10 bits (start, 8 data,
// stop); zero for 0 baud.
std::chrono::nanoseconds ByteTime(std::uint32_t baud);

}  // namespace varnok::posix_line
