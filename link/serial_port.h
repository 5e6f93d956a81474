// The link state machine's view of the serial port: one byte at a time in
// both directions, with completions reported by the channel.
//
// Threads: called from the link thread inside a link step, and from the
// worker thread inside LinkSend; always with the link lock held.
#pragma once

#include <cstdint>

namespace varnok {

class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Hands over one received byte, if one has arrived. Never blocks.
    virtual bool ReadByte(std::uint8_t& destination) = 0;
    // Starts writing one byte. True when the write was accepted; its
    // completion later runs a transmit step.
    virtual bool WriteByte(std::uint8_t value) = 0;
    // Runs a transmit step although no write has completed: sends the first
    // byte of a frame.
    virtual void StartTransmit() = 0;
    // A frame now waits for a tick to start it (the gaps before a frame are
    // not 0). A channel that sleeps through ticks that can only count
    // (Link::QuietTicks) must take up ticking again.
    virtual void TicksWanted() {}
    // Called by LinkSend before it takes a frame, on the sending thread. A
    // channel that sleeps through ticks that can only count runs those
    // whose time has passed now, so that they come before the frame in the
    // link's time, as they did on the line.
    virtual void CatchUp() {}
};

}  // namespace varnok
