// Any answer frame for any request of the 1.3 build's link object: it must
// copy answer data only inside the buffer each call gave it, whatever
// service, object, offset or length the unit answers with, chunked calls
// included, and a refusal or a stray frame must never be taken for data.
//
// Input: one byte choosing the calls to make, then answers, each a length
// byte and that many data bytes (service identifier first), sent by the unit
// in turn as the program's requests go out (an empty one: the right answer;
// a length byte of 255: no answer at all).
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "tests/fuzz/guarded.h"
#include "tests/release13/sync_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using varnok::test::Guarded;
    if (size < 1) return 0;
    // nullopt: the unit stays silent.
    std::vector<std::optional<std::vector<std::uint8_t>>> answers;
    for (std::size_t i = 1; i < size;) {
        if (data[i] == 0xFF) {
            answers.emplace_back(std::nullopt);
            ++i;
            continue;
        }
        const std::size_t length = std::min<std::size_t>(data[i], size - i - 1);
        answers.emplace_back(std::vector<std::uint8_t>(data + i + 1, data + i + 1 + length));
        i += 1 + length;
    }

    varnok::test::SyncLine line;
    std::size_t next = 0;
    bool opening = true;
    line.unit = [&](const std::vector<std::uint8_t>& request) {
        using Answers = std::vector<std::vector<std::uint8_t>>;
        if (opening || next >= answers.size()) return varnok::test::PositiveAnswer(request);
        const auto& answer = answers[next++];
        if (!answer) return Answers{};
        if (answer->empty()) return varnok::test::PositiveAnswer(request);
        return Answers{*answer};
    };
    if (line.Open() == 0) std::abort();
    opening = false;

    // Calls of every shape: chunked reads and not, at offsets near the edges,
    // the identification with and without a length, and the fault services.
    const std::uint8_t choice = data[0];
    std::vector<Guarded> buffers;
    buffers.reserve(10);
    const std::array<std::int32_t, 5> lengths{2, 4, 58, 251, 500};
    const std::array<std::uint16_t, 5> offsets{0, 250, 65534, 8, 65000};
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        if ((choice >> k) & 1) continue;
        buffers.emplace_back(static_cast<std::size_t>(lengths[k]));
        line.sock.ReadObject(static_cast<std::uint16_t>(100 + k), offsets[k], buffers.back().Data(),
                             lengths[k]);
    }
    if ((choice >> 5) & 1) {
        buffers.emplace_back(256);
        line.sock.Request(0x10, 0x1A, 0, 0, 0, buffers.back().Data());
    } else {
        buffers.emplace_back(20);
        line.sock.Request(0x10, 0x1A, 0, 0, 20, buffers.back().Data());
    }
    buffers.emplace_back(10);
    line.sock.Request(0x10, 0x18, 0, 0, 10, buffers.back().Data());
    if ((choice >> 6) & 1) line.sock.ClearFaults();
    if ((choice >> 7) & 1) {
        const std::array<std::uint8_t, 2> value{0x12, 0x34};
        line.sock.WriteObject(103, 14, value.data(), 2);
    }

    for (const Guarded& buffer : buffers) {
        if (!buffer.Intact()) std::abort();
    }
    line.sock.DropSession();
    return 0;
}
