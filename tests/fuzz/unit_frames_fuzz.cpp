// The virtual unit's receive side: bytes arriving at any times are collected
// into frames of exactly the length their header gives, a frame is reported
// whole only with a right checksum, and every request frame handed to the
// unit's services gets an answer that fits one frame of the line.
//
// Input: pairs of bytes (pause, byte): the byte arrives `pause` * 0.5 ms
// after the one before, so pauses past the assembler's 50 ms limit occur.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "link/frame.h"
#include "tools/virtual-unit/frame_assembler.h"
#include "tools/virtual-unit/unit_model.h"
#include "tools/virtual-unit/unit_services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using varnok::unit::FrameAssembler;
    FrameAssembler assembler(50'000);
    varnok::unit::UnitModel model{varnok::unit::ModelOptions{}};
    varnok::unit::UnitServices services(model);

    std::int64_t micros = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        micros += std::int64_t{data[i]} * 500;
        const FrameAssembler::Result result = assembler.Feed(data[i + 1], micros);
        if (result == FrameAssembler::Result::Incomplete) continue;

        const std::vector<std::uint8_t>& frame = assembler.Frame();
        const varnok::FrameBytes& bytes = assembler.Bytes();
        if (frame.empty() || frame.size() != static_cast<std::size_t>(varnok::FrameLength(bytes)))
            std::abort();
        std::uint8_t sum = 0;
        for (std::size_t k = 0; k + 1 < frame.size(); ++k)
            sum = static_cast<std::uint8_t>(sum + frame[k]);
        const bool checksumRight = sum == frame.back();
        if (checksumRight != (result == FrameAssembler::Result::Frame)) std::abort();
        if (result != FrameAssembler::Result::Frame) continue;

        const std::uint8_t* request = bytes.data() + varnok::FrameData(bytes);
        const auto length = static_cast<std::size_t>(varnok::FrameDataLength(bytes));
        const varnok::unit::ServiceAnswer answer = services.Handle(request, length, micros / 1000);
        if (answer.data.size() > 255) std::abort();
        if (!answer.data.empty()) {
            varnok::LinkBuffer out;
            varnok::BuildFrame(out, 0xF0, 0x10, static_cast<std::uint16_t>(answer.data.size()),
                               answer.data.data());
            if (varnok::FrameDataLength(out.frame) != static_cast<int>(answer.data.size()))
                std::abort();
        }
    }
    return 0;
}
