/*
 * Plays a unit at the far end of a PtyPair on a background thread. The thread reads the master,
 * echoes the input when echo is set, and cuts frames with a valid 8-bit sum out of the byte
 * stream. It records each frame whose target is 0x10 together with the line speed at that moment,
 * then sends back as a frame each answer the script returns. The frame list is shared with test
 * threads under framesLock, and framesArrived wakes WaitForFrames. The thread starts in the
 * constructor body, after every member it uses is built, and is joined once stop is set.
 */
#include "tests/support/scripted_peer.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <numeric>

#include "link/frame.h"
#include "link/posix_line.h"

namespace varnok::test {

std::uint32_t LineBaud(int master) {
    return posix_line::LineBaud(master);
}

ScriptedPeer::ScriptedPeer(Script s, bool e) : script(std::move(s)), echo(e) {
    thread = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer() {
    stop = true;
    thread.join();
}

std::vector<PeerFrame> ScriptedPeer::Frames() {
    std::lock_guard lock(framesLock);
    return frames;
}

std::vector<PeerFrame> ScriptedPeer::WaitForFrames(std::size_t count,
                                                   std::chrono::milliseconds limit) {
    std::unique_lock lock(framesLock);
    // When limit runs out this returns whatever has arrived, so callers must check the size rather
    // than assume count frames.
    framesArrived.wait_for(lock, limit, [&] { return frames.size() >= count; });
    return frames;
}

void ScriptedPeer::Answer(const std::vector<std::uint8_t>& data) {
    LinkBuffer buffer;
    BuildFrame(buffer, 0xF0, 0x10, static_cast<std::uint16_t>(data.size()), data.data());
    const int length = FrameLength(buffer.frame);
    // The last byte of the built frame is dropped and replaced by the plain sum, modulo 256, of
    // all the bytes before it.
    std::vector<std::uint8_t> out(buffer.frame.begin(), buffer.frame.begin() + length - 1);
    out.push_back(static_cast<std::uint8_t>(std::accumulate(out.begin(), out.end(), 0u)));
    pty.Write(out);
}

void ScriptedPeer::Run() {
    using Clock = std::chrono::steady_clock;
    std::vector<std::uint8_t> pending;
    auto lastByte = Clock::now();
    while (!stop) {
        pollfd pfd{pty.Master(), POLLIN, 0};
        // A timeout, or a wake-up with no data such as a hang-up, takes this branch.
        if (poll(&pfd, 1, 5) <= 0 || (pfd.revents & POLLIN) == 0) {
            // A frame cut short is forgotten after a quiet spell.
            if (!pending.empty() && Clock::now() - lastByte > std::chrono::milliseconds(30)) {
                pending.clear();
            }
            if ((pfd.revents & (POLLHUP | POLLERR)) != 0) {
                // While the slave side is hung up, poll returns at once, so this sleep keeps the
                // loop from spinning.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            continue;
        }
        std::uint8_t bytes[512];
        const ssize_t n = read(pty.Master(), bytes, sizeof bytes);
        if (n <= 0) continue;
        lastByte = Clock::now();
        if (echo) pty.Write({bytes, bytes + n});
        pending.insert(pending.end(), bytes, bytes + n);
        for (;;) {
            if (pending.empty()) break;
            FrameBytes frame{};
            std::copy_n(pending.begin(), std::min<std::size_t>(pending.size(), frame.size()),
                        frame.begin());
            const auto length = static_cast<std::size_t>(FrameLength(frame));
            // The length is read from a zero-padded copy of the first bytes, so a buffer too short
            // for its frame waits for more input.
            if (pending.size() < length || pending.size() < 4) break;
            const auto sum = static_cast<std::uint8_t>(std::accumulate(
                pending.begin(), pending.begin() + static_cast<long>(length) - 1, 0u));
            if (sum != pending[length - 1]) {
                pending.erase(pending.begin());  // resynchronise on the next byte
                continue;
            }
            const auto start = pending.begin() + FrameData(frame);
            std::vector<std::uint8_t> data(start, start + FrameDataLength(frame));
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(length));
            // Frames for any other target are taken out of the buffer but not recorded or
            // answered.
            if (FrameTarget(frame) != 0x10) continue;
            {
                std::lock_guard lock(framesLock);
                frames.push_back({data, LineBaud(pty.Master())});
            }
            framesArrived.notify_all();
            for (const auto& answer : script(data)) Answer(answer);
        }
    }
}

}  // namespace varnok::test
