/*
 * Runs the link's byte-level state machine. A frame taken by LinkSend or LinkSendFrame sits in the
 * tx buffer until LinkTick's start rule, or an immediate start when both gaps are 0, hands it to
 * the port; LinkTxStep then writes it byte by byte and ends with the running sum as checksum, and
 * a sent request waits on the response timer. LinkRxStep stores incoming bytes in rx, sorts each
 * complete frame and holds answers and requests for LinkReceive. Buffers, timers and counts are
 * shared by all steps under linkLock; a buffer's state 0 means it holds a frame, 1 that it is
 * empty.
 */
#include "link/link.h"

#include <algorithm>

namespace varnok {

namespace {

// idleTicks stops growing here, alternating between 10000 and 10001, so the int16 count cannot
// wrap.
constexpr std::int16_t kIdleTicksHeld = 10000;

// The service byte sits at FrameData; for a negative answer the refused service follows at +1 and
// the code at +2.
bool IsResponsePending(const FrameBytes& frame) {
    const auto data = static_cast<std::size_t>(FrameData(frame));
    return FrameService(frame) == kNegativeResponse && frame[data + 2] == kResponsePending;
}

// Counts a running timer down; true when it has just reached 0.
bool CountDown(std::int16_t& timer) {
    // A timer at 0 is stopped and stays so; a timer armed with n reports true on the nth call,
    // e.g. 1 becomes 0 and fires at once.
    if (timer <= 0) {
        return false;
    }
    timer = static_cast<std::int16_t>(timer - 1);
    return timer == 0;
}

}  // namespace

void Link::SetSignalWorker(std::function<void()> hook) {
    signalWorker = std::move(hook);
}

void Link::Prepare(SerialPort& serialPort, std::uint8_t address) {
    std::lock_guard lock(linkLock);
    port = &serialPort;
    ownAddress = address;
    tx.state = 1;
    tx.count = 0;
    rx.state = 1;
    rx.count = 0;
    rxByteTimer = 0;
    txByteTimer = 0;
    responseTimer = 0;
    pendingTimer = 0;
    idleTicks = 0;
    // Frees the deferred slot, so an answer parked for the previous port is dropped.
    deferredFree.store(1);
    timing = kDefaultLinkTiming;
    singleAttempt = false;
    givenUp = false;
    counts = LineCounts{};
    lineBaud = 0;
}

LineCounts Link::Counts() const {
    std::lock_guard lock(linkLock);
    return counts;
}

void Link::SetLineObserver(LineObserver receiver) {
    std::lock_guard lock(linkLock);
    observer = std::move(receiver);
}

void Link::NoteBaud(std::uint32_t baud) {
    std::lock_guard lock(linkLock);
    lineBaud = baud;
}

void Link::Emit(LineEventKind kind, const std::uint8_t* bytes, int length) const {
    // Every caller holds linkLock, so the observer sees lineBaud and the bytes consistent with the
    // step that produced them.
    if (observer) {
        observer(LineEvent{kind, lineBaud, bytes, length});
    }
}

void Link::SetTiming(const LinkTiming& values) {
    std::lock_guard lock(linkLock);
    timing = values;
}

LinkTiming Link::Timing() const {
    std::lock_guard lock(linkLock);
    return timing;
}

void Link::Signal() {
    if (signalWorker) {
        signalWorker();
    }
}

void Link::SetTransmitterIdle() {
    tx.state = 1;
    tx.count = 0;
}

void Link::DropReceived() {
    rx.state = 1;
    rx.count = 0;
}

// Returns 0 while rx is empty (state 1) or before its first byte.
int Link::ReceiveBytesToCome() const {
    if (rx.state != 0 || rx.count == 0) {
        return 0;
    }
    // Until the header is in, a length byte of its own may still hold an
    // earlier frame's value.
    const int header = FrameHeaderSize(rx.frame);
    // Example: with a header of 4 and 2 bytes stored, 2 is returned even if the stale length byte
    // claims more.
    if (rx.count < header && FrameHasLengthByte(rx.frame)) {
        return header - rx.count;
    }
    return std::max(FrameLength(rx.frame) - rx.count, 0);
}

int Link::TransmitBytesToSend() const {
    if (tx.state != 0) {
        return 0;
    }
    return std::max(FrameLength(tx.frame) - tx.count, 0);
}

int Link::LinkSendFrame(std::uint8_t target, std::uint16_t length, const std::uint8_t* data) {
    // A frame already held, whether being written or awaiting its answer, blocks any new one.
    if (tx.state == 0) {
        return 0;
    }
    BuildFrame(tx, target, ownAddress, length, data);
    tx.state = 0;
    tx.count = 0;
    // A new frame stops the response-pending repetition; LinkTick re-arms it only when it sent
    // that pending frame itself.
    pendingTimer = 0;
    // Three attempts in all: RetryStep reports the first two time-outs as Repeated and the third
    // as GivenUp.
    retriesLeft = singleAttempt ? 1 : 3;
    givenUp = false;
    // With both gaps 0 the start rule would not wait, so transmission starts now; otherwise the
    // port is asked for ticks so LinkTick can start it.
    if (timing[kRequestGap] == 0 && timing[kResponseGap] == 0) {
        txByteTimer = timing[kByteTimeout];
        if (port != nullptr) {
            port->StartTransmit();
        }
    } else if (port != nullptr) {
        port->TicksWanted();
    }
    return 1;
}

int Link::QuietTicks() const {
    // A frame that waits for the start rule must see the very next tick.
    if (tx.state == 0 && tx.count == 0) {
        return 0;
    }
    int quiet = kQuietTicksLongest;
    for (const std::int16_t timer : {rxByteTimer, txByteTimer, responseTimer, pendingTimer}) {
        if (timer > 0) {
            // Example: a response timer of 6 leaves 5 quiet ticks; the sixth tick ends it.
            quiet = std::min(quiet, timer - 1);
        }
    }
    return quiet;
}

void Link::LinkTxStep() {
    if (tx.state != 0) {
        txByteTimer = 0;
        return;
    }
    if (port == nullptr) {
        return;
    }
    const int length = FrameLength(tx.frame);
    const auto position = static_cast<std::size_t>(tx.count);
    // Every byte before the last is written and added to the 8-bit sum; a refused write returns
    // without advancing, so the next step tries the same byte.
    if (tx.count < length - 1) {
        const std::uint8_t value = tx.frame[position];
        if (!port->WriteByte(value)) {
            return;
        }
        if (tx.count == 0) {
            tx.sum = 0;
        }
        tx.sum = static_cast<std::uint8_t>(tx.sum + value);
        tx.count = static_cast<std::int16_t>(tx.count + 1);
        txByteTimer = timing[kByteTimeout];
        idleTicks = 0;
    } else if (tx.count == length - 1) {
        // The sum is stored into the frame too, so the Sent event and any repeat carry the
        // checksum actually written.
        tx.frame[position] = tx.sum;
        if (!port->WriteByte(tx.sum)) {
            return;
        }
        tx.count = static_cast<std::int16_t>(tx.count + 1);
        txByteTimer = timing[kByteTimeout];
        idleTicks = 0;
    } else {
        // The checksum byte has completed.
        txByteTimer = 0;
        Emit(LineEventKind::Sent, tx.frame.data(), length);
        if (FrameIsResponse(tx.frame)) {
            // A response awaits no answer: the transmitter is freed at once.
            SetTransmitterIdle();
            Signal();
        } else {
            responseTimer = timing[kResponseTimeout];
        }
        idleTicks = 0;
    }
}

void Link::LinkRxStep() {
    if (port == nullptr) {
        return;
    }
    const auto position = static_cast<std::size_t>(rx.count);
    std::uint8_t value = 0;
    if (!port->ReadByte(value)) {
        return;
    }
    // rx.count never exceeds kMaxFrameLength, so the buffer needs that spare index for the byte
    // written there.
    rx.frame[position] = value;
    rx.state = 0;
    ++counts.bytesIn;
    if (rx.count == 0) {
        rx.sum = 0;
    }
    // The length is judged from the bytes stored so far; while the header is
    // incomplete it always exceeds count + 1, so every header byte is summed.
    if (rx.count < FrameLength(rx.frame) - 1) {
        rx.sum = static_cast<std::uint8_t>(rx.sum + value);
    }
    if (rx.count < kMaxFrameLength) {
        rx.count = static_cast<std::int16_t>(rx.count + 1);
    }
    // While an answer is awaited, any byte on the line restarts its full response time.
    if (responseTimer != 0) {
        responseTimer = timing[kResponseTimeout];
    }
    idleTicks = 0;

    // An incomplete frame arms the byte timer; if no byte follows in time LinkTick counts it as
    // broken.
    if (FrameStatus(rx) != FrameComplete) {
        rxByteTimer = timing[kByteTimeout];
        return;
    }
    rxByteTimer = 0;
    const int length = FrameLength(rx.frame);
    // Bytes arriving while a complete frame is held for the worker fall into
    // the spare byte and find the same frame complete again: it is reported
    // and counted once.
    const bool fresh = rx.count == length;
    // Our own frames are addressed to the unit, so the adapter's echo of
    // them ends here as a frame for another node.
    if (!FrameHasAddress(rx.frame) || FrameTarget(rx.frame) != ownAddress) {
        const bool echo = FrameHasAddress(rx.frame) && FrameSource(rx.frame) == ownAddress;
        if (fresh) {
            ++(echo ? counts.echoes : counts.otherFrames);
            Emit(echo ? LineEventKind::Echo : LineEventKind::Other, rx.frame.data(), length);
        }
        DropReceived();
        return;
    }
    framesForMe.fetch_add(1, std::memory_order_relaxed);
    const bool pending = IsResponsePending(rx.frame);
    if (fresh) {
        ++counts.framesForMe;
        if (FrameService(rx.frame) == kNegativeResponse && !pending) {
            const auto data = static_cast<std::size_t>(FrameData(rx.frame));
            ++counts.negatives;
            counts.negativeService = rx.frame[data + 1];
            counts.negativeCode = rx.frame[data + 2];
        }
        Emit(pending ? LineEventKind::Pending : LineEventKind::Received, rx.frame.data(), length);
    }

    // Answers are only kept when our request has been sent whole and is still held; the
    // transmitter is then freed and rx stays held for LinkReceive.
    if (FrameIsResponse(rx.frame)) {
        if (pending) {
            // The answer is still to come; the byte above has already given
            // it a fresh response time.
            DropReceived();
        } else if (FrameStatus(tx) == FrameComplete && !FrameIsResponse(tx.frame)) {
            SetTransmitterIdle();
            responseTimer = 0;
            Signal();
        } else {
            DropReceived();
        }
        return;
    }

    // A request to us is held only while the transmitter is idle; pendingTimer makes LinkTick send
    // a response-pending frame if the worker has not answered within the interval.
    if (tx.state != 0) {
        requestSource = FrameSource(rx.frame);
        requestService = FrameService(rx.frame);
        pendingTimer = timing[kPendingInterval];
        Signal();
    } else {
        DropReceived();
    }
}

void Link::RetryStep() {
    // Count 0 with state 0 puts the frame back under the start rule, so a repeat waits for the
    // line gaps like a new frame.
    tx.count = 0;
    if (retriesLeft > 0) {
        retriesLeft = static_cast<std::uint16_t>(retriesLeft - 1);
        Emit(retriesLeft == 0 ? LineEventKind::GivenUp : LineEventKind::Repeated, tx.frame.data(),
             FrameLength(tx.frame));
        if (retriesLeft == 0) {
            SetTransmitterIdle();
            givenUp = true;
            Signal();
        }
    }
}

void Link::LinkTick() {
    if (CountDown(rxByteTimer)) {
        // A frame cut off, or one whose checksum did not match.
        if (rx.state == 0 && rx.count > 0) {
            ++counts.brokenFrames;
            Emit(LineEventKind::Broken, rx.frame.data(), rx.count);
        }
        DropReceived();
    }
    if (CountDown(txByteTimer)) {
        // A stalled write of a response is dropped without repeat; a request's counts as one
        // failed attempt.
        if (FrameIsResponse(tx.frame)) {
            SetTransmitterIdle();
        } else {
            RetryStep();
        }
    }
    if (CountDown(responseTimer)) {
        RetryStep();
    }
    if (CountDown(pendingTimer)) {
        // A parked answer goes out as soon as the transmitter is free, which ends the pending
        // repetition; while the pending frame itself still occupies it, another interval is
        // waited.
        if (deferredFree.load() == 0) {
            if (LinkSendFrame(deferredTarget, deferredLength, deferredData.data()) != 0) {
                deferredFree.store(1);
            } else {
                pendingTimer = timing[kPendingInterval];
            }
        } else {
            pendingAnswer[1] = requestService;
            if (LinkSendFrame(requestSource, static_cast<std::uint16_t>(pendingAnswer.size()),
                              pendingAnswer.data()) != 0) {
                // Repeats until another frame is sent.
                pendingTimer = timing[kPendingInterval];
            }
        }
    }

    // Any byte written or received reset idleTicks to 0, so this counts ticks of silence.
    const std::int16_t before = idleTicks;
    idleTicks = static_cast<std::int16_t>(before + 1);
    if (before > kIdleTicksHeld) {
        idleTicks = kIdleTicksHeld;
    }

    // Start rule: a waiting frame begins once the line has been quiet long
    // enough; a response needs only the response gap.
    if (tx.state == 0 && tx.count == 0 && idleTicks > timing[kResponseGap] &&
        (FrameIsResponse(tx.frame) || idleTicks > timing[kRequestGap])) {
        txByteTimer = timing[kByteTimeout];
        if (port != nullptr) {
            port->StartTransmit();
        }
    }
}

int Link::LinkSend(std::uint8_t target, std::uint16_t length, const std::uint8_t* data) {
    // Read before the lock: while an answer is parked no further frame is taken.
    if (deferredFree.load() == 0) {
        return 0;
    }
    std::lock_guard lock(linkLock);
    if (port != nullptr) {
        port->CatchUp();
    }
    if (LinkSendFrame(target, length, data) != 0) {
        return 1;
    }
    // The transmitter is busy with our own response-pending frame, so the answer is kept, cut to
    // kMaxFrameLength bytes, for LinkTick.
    if (tx.state == 0 && IsResponsePending(tx.frame)) {
        deferredTarget = target;
        deferredLength = std::min<std::uint16_t>(length, kMaxFrameLength);
        if (data != nullptr) {
            std::copy_n(data, deferredLength, deferredData.begin());
        }
        deferredFree.store(0);
        return 1;
    }
    return 0;
}

bool Link::TransmitterDone() const {
    std::lock_guard lock(linkLock);
    return tx.state != 0 || FrameStatus(tx) == FrameComplete;
}

bool Link::Busy() const {
    std::lock_guard lock(linkLock);
    return tx.state == 0;
}

void Link::SetSingleAttempt(bool on) {
    std::lock_guard lock(linkLock);
    singleAttempt = on;
    // The attempt on the line then gets no repeat: its next time-out gives it up.
    if (on && retriesLeft > 1) {
        retriesLeft = 1;
    }
}

void Link::AbandonFrame() {
    std::lock_guard lock(linkLock);
    if (tx.state != 0) {
        return;
    }
    // Only an abandoned request reports GivenUp and wakes the worker; a response is dropped
    // silently.
    const bool request = !FrameIsResponse(tx.frame);
    SetTransmitterIdle();
    txByteTimer = 0;
    responseTimer = 0;
    retriesLeft = 0;
    if (request) {
        Emit(LineEventKind::GivenUp, tx.frame.data(), FrameLength(tx.frame));
        givenUp = true;
        Signal();
    }
}

bool Link::TakeGivenUp() {
    std::lock_guard lock(linkLock);
    // Read and clear in one locked step, so each give-up is reported once.
    const bool was = givenUp;
    givenUp = false;
    return was;
}

int Link::LinkReceive(std::uint8_t& source, std::uint16_t& capacity, std::uint8_t* destination) {
    std::lock_guard lock(linkLock);
    if (FrameStatus(rx) != FrameComplete) {
        return 0;
    }
    source = FrameSource(rx.frame);
    const auto available = static_cast<std::uint16_t>(FrameDataLength(rx.frame));
    // capacity is only lowered, e.g. 10 requested with 4 data bytes available returns 4.
    if (capacity > available) {
        capacity = available;
    }
    if (destination != nullptr) {
        std::copy_n(rx.frame.begin() + FrameData(rx.frame), capacity, destination);
    }
    // The frame is released even when destination is null, so the next frame can be received.
    DropReceived();
    return 1;
}

}  // namespace varnok
