// CSock, the link object: the only way to the control unit.
//
// It holds the session's parameters, encodes the diagnostic services, keeps
// a ring of 100 request entries and runs the worker thread that offers the
// oldest entry to the link state machine and routes each answer into its
// caller's buffer. Callers queue and forget, or wait for the answer.
//
// Threads:
// - Request and every operation built on it (ReadObject, WriteObject,
//   ClearFaults, StoreSettings, OpenSession, CloseSession, DropSession) are
//   called from one thread only, the main thread in the program. The ring
//   has that one producer and the worker thread as its one consumer.
// - The notifier is called on the worker thread, once per answered read
//   call, after its data has been copied; it must only hand the (object,
//   offset) pair on, e.g. post an event.
// - Answer data is copied into callers' buffers under ValueBufferLock (see
//   value_lock.h); read buffers that a queued read may fill with CopyValue.
// - The Link, the SerialChannel and the Clock must outlive the CSock.
//
// Results are 1 (success) and 0 (failure); nothing here throws, and a unit
// that does not answer is routine.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "link/clock.h"
#include "link/connect_report.h"
#include "link/link.h"
#include "link/serial_channel.h"
#include "link/services.h"

namespace varnok {

enum RequestState : std::int32_t { Queued = 0, Sent = 1, Answered = 2, Failed = 3 };

// One queue entry.
struct SockRequest {
    std::uint8_t service = 0;
    std::int32_t param = 0;  // local identifier for 0x21, else 0
    // Where answer data goes; may be null. Once the entry is published, read
    // and written only under ValueBufferLock: a waiting caller that gives up
    // detaches its buffer, so a late answer cannot land in memory that is
    // no longer the caller's.
    std::uint8_t* buffer = nullptr;
    std::uint16_t object = 0;
    std::uint16_t offset = 0;  // the call's first offset, the same in every entry of a call
    std::int32_t total = 0;    // the call's byte count
    std::array<std::uint8_t, 256> data{};  // the encoded request
    std::uint16_t dataLength = 0;
    std::atomic<std::int32_t> state{Queued};
    std::int32_t last = 0;  // 1 in the final entry of a call
};

// (object, offset) of an answered read call; called on the worker thread.
using ReadNotifier = std::function<void(std::uint16_t object, std::uint16_t offset)>;

// The session's fields (baud, timing, addresses, sessionOpen) come from
// SessionFields. sessionOpen is set at the start of OpenSession, so that
// Request takes the session's own requests, and Request refuses all calls
// while it is 0; written by the main thread, read by the worker.
class CSock : public SessionFields {
public:
    static constexpr int kRingSize = 100;
    static constexpr int kChunk = kObjectChunk;
    static constexpr std::uint32_t kWaitStepMs = 50;
    // The step of CloseSession's wait for StopDiagnosticSession.
    static constexpr std::uint32_t kCloseWaitStepMs = 10;

    // With startWorker false no thread is started; a test then runs the
    // worker's steps itself with WorkerStep.
    CSock(Link& link, SerialChannel& channel, Clock& clock, bool startWorker = true);
    // Closes an open session, then stops and joins the worker thread.
    ~CSock();
    CSock(const CSock&) = delete;
    CSock& operator=(const CSock&) = delete;

    // Queues one call; with wait nonzero blocks until its last entry is
    // answered (1), refused (0) or the wait limit passes without progress (0).
    // Without wait the buffer must stay valid until the answer has come (the
    // program passes its value buffers). Answers to 0x18, 0x1A and 0x21 are
    // copied into at most `total` bytes, or 256 when total is 0.
    int Request(std::uint8_t service, std::int32_t param = 0, int wait = 0, void* buffer = nullptr,
                std::uint16_t object = 0, std::uint16_t offset = 0, std::int32_t total = 0);
    int ReadObject(std::uint16_t object, std::uint16_t offset, void* buffer, std::int32_t length,
                   int wait);
    // The bytes are copied from `buffer` when the call is queued.
    int WriteObject(std::uint16_t object, std::uint16_t offset, const void* buffer,
                    std::int32_t length, int wait);
    int ClearFaults();
    // Writes 1 to object 10004 and reads it every 100 ms until it is not 1:
    // 1 when the unit reports 0 (stored), else 0.
    int StoreSettings();
    // Entries waiting, 0 to 99.
    int QueueDepth() const;

    // Session control.
    int OpenSession(const std::string& path, std::uint16_t sessionBaud);
    // Ends the session: StopDiagnosticSession at the session's speed, the
    // 500 ms pause, the port back to 9600 baud, StopCommunication, the port
    // closed. Returns 1.
    //
    // From its start every request gets a single attempt, and reads still
    // queued are dropped (nobody takes their answers), except a read queued
    // right behind a write of the same object and offset: that is the
    // write's read-back. What is on the line and the writes still queued go
    // out first, then StopDiagnosticSession. The port changes speed only
    // once StopDiagnosticSession has been answered or has timed out (and not
    // before the pause has run), so that nothing of the session but
    // StopCommunication is ever sent at 9600 baud.
    //
    // With `unitSilent` (no frame from the unit for a second) no answer is
    // coming: the request on the line and the writes still queued are given
    // up at once, and StopDiagnosticSession is given up when the pause ends.
    int CloseSession(bool unitSilent = false);
    int DropSession();
    // Writes of the last CloseSession that the unit did not take: given up,
    // refused or never sent.
    int WritesLostAtClose() const { return writesLost.load(std::memory_order_acquire); }
    // Why the port could not be opened at the last OpenSession; None when
    // it opened (a session may still have failed after that).
    PortError PortOpenError() const { return channel.OpenError(); }
    // Which step of the last OpenSession failed and what the line brought;
    // after one that succeeded, failedAt is None and `after` holds the
    // line's counts at its end.
    const ConnectReport& LastConnect() const { return connectReport; }

    // The receiver of read notifications (the design's notify window).
    void SetNotifier(ReadNotifier notifier);

    // One pass of the worker loop: take a held answer, offer the head entry.
    void WorkerStep();

    // Whole milliseconds of a timing value, as sent to the unit.
    static std::uint16_t TimingMilliseconds(double seconds) {
        return varnok::TimingMilliseconds(seconds);
    }
    // Link ticks of a timing value, as set on the link in the session.
    static std::int16_t TimingTicks(double seconds) { return varnok::TimingTicks(seconds); }
    // The wait limit of a blocking request, in milliseconds.
    std::uint32_t WaitLimitMs() const;

    std::uint32_t FramesForMe() const { return link.FramesForMe(); }
    // The link state machine under this link object, for what watches the
    // line (the exchange log).
    Link& LineLink() const { return link; }
    const std::string& PortName() const { return portName; }

private:
    // Encodes one call into ring slots from tail on; false for an unknown service.
    int Queue(std::uint8_t service, std::int32_t param, std::uint8_t* buffer, std::uint16_t object,
              std::uint16_t offset, std::int32_t total, int& firstSlot, int& lastSlot);
    int Wait(int firstSlot, int lastSlot);
    bool HandleAnswer(SockRequest& entry, const std::uint8_t* answer, std::uint16_t length);
    // Drops every queued entry before a new session starts, so that nothing
    // of the last session reaches the next unit.
    void DiscardQueued();
    void WaitUntilWritten(int slot);
    // While closing: whether the head entry, in state `state`, ends here
    // without going (again) to the link: a read nobody will take, a request
    // the link has given up, or anything when the unit is silent.
    bool EndsAtClose(const SockRequest& entry, std::int32_t state);
    // Sets the state of an entry the worker is done with. Worker thread.
    void Finish(SockRequest& entry, std::int32_t state);
    // Ends every entry from head to tail as failed. The consumer's: the
    // worker thread, or the caller when there is no worker.
    void DropAll();
    // Sleeps in steps of `stepMs` until the entry in `slot` has been
    // answered or has failed, as long as the queue in front of it moves (the
    // wait limit is renewed while it does). Returns the entry's state then:
    // Queued or Sent when the queue stopped moving.
    std::int32_t AwaitEntry(int slot, std::uint32_t stepMs);
    void WorkerLoop();
    void Wake();

    Link& link;
    SerialChannel& channel;
    Clock& clock;

    // The device path of the current session.
    std::string portName;
    // The last OpenSession's steps. Main thread only.
    ConnectReport connectReport;

    // Producer (main thread) writes slots at or beyond tail and publishes
    // them by storing tail; the consumer (worker) writes an entry's state and
    // then advances head.
    std::array<SockRequest, kRingSize> ring;
    std::atomic<std::int32_t> head{0};
    std::atomic<std::int32_t> tail{0};

    // Guarded by notifierLock.
    std::mutex notifierLock;
    ReadNotifier notifier;

    // The worker event (auto-reset) and the thread's stop flag.
    std::mutex eventLock;
    std::condition_variable eventSignal;
    std::condition_variable discardDone;
    bool eventSet = false;          // Guarded by eventLock.
    bool stopWorker = false;        // Guarded by eventLock.
    bool discardRequested = false;  // Guarded by eventLock.
    // Set while a session closes (CloseSession): reads the worker has not
    // offered to the link yet are refused instead of sent, since nobody
    // would take their answers, and they would hold StopDiagnosticSession
    // back past the close's pause, so that it went out at the wrong speed or
    // not at all; a request the link has given up is not offered again.
    // With closingSilent every entry but the stop requests is refused. Set
    // and cleared by the main thread.
    std::atomic<bool> closing{false};
    std::atomic<bool> closingSilent{false};
    // Writes refused or given up while closing. Worker thread and the
    // closing main thread.
    std::atomic<int> writesLost{0};
    // Worker thread only: the object and offset of the last write the worker
    // finished, so that its read-back is known while closing.
    std::uint16_t lastWriteObject = 0;
    std::uint16_t lastWriteOffset = 0;
    bool lastWasWrite = false;
    std::thread worker;
};

}  // namespace varnok
