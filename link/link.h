// The byte-level link state machine.
//
// Sends one frame at a time byte by byte, supervises the gaps between bytes,
// waits for the answer and repeats an unanswered request up to three times;
// receives frames byte by byte, checks length, checksum and address, swallows
// response-pending answers and holds each accepted frame for the worker
// thread. A request addressed to this node is answered with response-pending
// frames (7F, service, 78) until the worker supplies the answer.
//
// All times are counted in ticks of the link thread's 10 ms timer. The link
// reads no clock and opens no port: the channel drives it through the three
// steps, and a test can do the same, one call at a time.
//
// Threads and locks:
// - LinkRxStep, LinkTxStep, LinkTick and LinkSendFrame run with linkLock held
//   (the link thread takes it around every step).
// - LinkSend and LinkReceive take linkLock themselves (the worker thread).
// - SetTiming and Prepare take it too; FramesForMe is read without a lock.
// - The SignalWorker hook is called with linkLock held; it must only wake
//   a thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "link/frame.h"
#include "link/line_events.h"
#include "link/serial_port.h"

namespace varnok {

// Indices of the six timing values.
enum TimingIndex : std::size_t {
    kTimingUnused = 0,     // only announced to the unit
    kByteTimeout = 1,      // gap after a received byte; time one written byte may take
    kResponseTimeout = 2,  // answer time after a request's last byte
    kPendingInterval = 3,  // delay before and between response-pending frames
    kRequestGap = 4,       // a request starts only after more idle ticks than this
    kResponseGap = 5,      // any frame starts only after more idle ticks than this
};

using LinkTiming = std::array<std::int16_t, 6>;

// Timing used from SerialOpen until the diagnostic session has started.
inline constexpr LinkTiming kDefaultLinkTiming{500, 5, 6, 3, 8, 3};

class Link {
public:
    Link() = default;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Sets the hook that wakes the worker thread. Call before the link runs.
    void SetSignalWorker(std::function<void()> signalWorker);

    // Readies the link for a new port: both buffers empty, the deferred
    // answer slot free, the default timing, `ownAddress` stored. The port
    // must outlive every step run after this.
    void Prepare(SerialPort& port, std::uint8_t ownAddress);

    void SetTiming(const LinkTiming& timing);
    LinkTiming Timing() const;

    // Link thread steps; linkLock must be held.
    void LinkRxStep();
    void LinkTxStep();
    void LinkTick();
    // Takes a frame for sending; 0 when the transmitter is busy. linkLock held.
    int LinkSendFrame(std::uint8_t target, std::uint16_t length, const std::uint8_t* data);

    // Worker thread operations; they take linkLock.
    //
    // Sends a frame, or parks it as the deferred answer while a
    // response-pending frame of ours is on the line (it then goes out when
    // the pending timer next runs out). 1 when taken or parked. The ticks a
    // sleeping link thread still owes are run first (SerialPort::CatchUp):
    // the frame then starts as it would on a link ticked on time, at once
    // with the session's gaps of 0, else at the first tick after the send
    // that finds the line quiet for long enough.
    int LinkSend(std::uint8_t target, std::uint16_t length, const std::uint8_t* data);
    // Hands over a held frame: its source and up to `capacity` data bytes
    // (service identifier first). `capacity` returns the number copied.
    int LinkReceive(std::uint8_t& source, std::uint16_t& capacity, std::uint8_t* destination);

    // Bytes of the frame coming in that are still to arrive, judged from the
    // bytes stored so far (while a header with a length byte is incomplete,
    // only the rest of the header); 0 when no frame is coming in or the
    // frame is complete. It never exceeds what the frame still needs, so a
    // channel may wait for that many bytes' time before reading. linkLock
    // held.
    int ReceiveBytesToCome() const;

    // Bytes of the frame being sent that the transmit steps are still to
    // hand to the port; 0 when the transmitter is idle or has handed over
    // the checksum byte. A channel that collects the bytes of consecutive
    // steps must write them out before it runs the step after the last one,
    // which starts the wait for the answer. linkLock held.
    int TransmitBytesToSend() const;
    // Bytes of the frame being sent handed to the port so far; -1 when the
    // transmitter is idle. It falls back when the link abandons an attempt,
    // so a channel still holding that attempt's bytes can tell they are no
    // longer wanted. linkLock held.
    int TransmitBytesHanded() const { return tx.state != 0 ? -1 : tx.count; }

    // Ticks from now that can do nothing but count: none of them ends a
    // time-out or starts a frame, the tick after them may. A channel may
    // sleep through them and run them later, one after another before its
    // next step, and the link's times stay what they would have been. 0
    // while a frame waits for the start rule; kQuietTicksLongest (100 s)
    // when no timer runs and no frame waits. linkLock held.
    int QuietTicks() const;
    static constexpr int kQuietTicksLongest = 10000;

    // True when the transmitter holds no frame still to be written: it is
    // idle, or its frame has gone out completely. Takes linkLock.
    bool TransmitterDone() const;
    // True while the transmitter holds a frame: one still being written, or
    // a request whose answer is awaited. Takes linkLock.
    bool Busy() const;

    // Ending a session. While single attempts are on, a request gets one
    // attempt: its first time-out gives it up, and the attempt on the line
    // when they are switched on becomes its last. Nothing of the session can
    // then be repeated after the port has gone back to 9600 baud. Prepare
    // switches them off. Takes linkLock.
    void SetSingleAttempt(bool on);
    // Gives up the frame being written or awaited at once, as if its last
    // time-out had run out: the transmitter is idle and an answer arriving
    // later is dropped like any answer to nothing. For a unit that is known
    // not to answer, and for the line at a change of speed. Takes linkLock.
    void AbandonFrame();
    // True once after the link has given up a request (every attempt timed
    // out, or AbandonFrame); the next frame taken for sending clears it.
    // Tells a worker that the request it offered is over without an answer.
    // Takes linkLock.
    bool TakeGivenUp();

    // What the line has brought since Prepare. Takes linkLock.
    LineCounts Counts() const;
    // The receiver of every frame and time-out on the line, for an exchange
    // log; empty for none. Kept across Prepare. Takes linkLock.
    void SetLineObserver(LineObserver observer);
    // The speed the channel has set on the line, passed on with each event.
    // Takes linkLock.
    void NoteBaud(std::uint32_t baud);

    // Complete, correct frames addressed to this node, of any kind. Never reset.
    std::uint32_t FramesForMe() const { return framesForMe.load(std::memory_order_relaxed); }

    mutable std::mutex linkLock;

    // Read-only views for tests and diagnostics; hold linkLock while looking.
    const LinkBuffer& TransmitBuffer() const { return tx; }
    const LinkBuffer& ReceiveBuffer() const { return rx; }
    std::int16_t IdleTicks() const { return idleTicks; }

private:
    void RetryStep();
    void SetTransmitterIdle();
    void DropReceived();
    void Signal();
    void Emit(LineEventKind kind, const std::uint8_t* bytes, int length) const;

    // Guarded by linkLock.
    SerialPort* port = nullptr;
    LinkBuffer tx;
    LinkBuffer rx;
    std::uint8_t ownAddress = 0xF0;
    LinkTiming timing = kDefaultLinkTiming;
    std::int16_t rxByteTimer = 0;
    std::int16_t txByteTimer = 0;
    std::int16_t responseTimer = 0;
    std::int16_t pendingTimer = 0;
    std::int16_t idleTicks = 0;
    std::uint16_t retriesLeft = 0;
    bool singleAttempt = false;
    bool givenUp = false;
    std::uint8_t deferredTarget = 0;
    std::uint16_t deferredLength = 0;
    std::array<std::uint8_t, kMaxFrameLength> deferredData{};
    std::uint8_t requestSource = 0;
    std::uint8_t requestService = 0;
    std::array<std::uint8_t, 3> pendingAnswer{kNegativeResponse, 0, kResponsePending};

    // 1 while the deferred answer slot is free. Written under linkLock, read
    // by LinkSend before it takes the lock.
    std::atomic<std::int32_t> deferredFree{1};
    // Written by the link thread, read by the connection watchdog.
    std::atomic<std::uint32_t> framesForMe{0};

    std::function<void()> signalWorker;
    // Guarded by linkLock.
    LineCounts counts;
    LineObserver observer;
    std::uint32_t lineBaud = 0;
};

}  // namespace varnok
