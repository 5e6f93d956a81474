/*
 * Keeps the table of data objects sorted by object and then offset, and finds rows in it by binary
 * search. Each row has a 64-byte value buffer in a zero-initialised static array, indexed by the
 * row's position; the pedal 2 reading is sent to the pedal 1 reading's buffer. The Load and Store
 * functions reach a buffer through ValueBuffer, move bytes with CopyValue and build values lowest
 * byte first. FindDataObject and SlotIndex both rely on the order that the static_assert checks
 * when the program is built.
 */
#include "livedata/data_objects.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "link/value_lock.h"

namespace varnok {

namespace {

using namespace objects;

// Each row must follow the one before it by object number, and by offset within one object; a new
// entry goes into its sorted place, or the build fails.
constexpr std::array kTable{
    kEngineSpeedN1,
    kEngineSpeedN2,
    kConnectMarker,
    kVehicleSpeed,
    kTachographConstant,
    kPedal1Enabled,
    kPedal1Reading,
    kPedal1Finish,
    kPedal1Reset,
    kPedal1Range,
    kPedal2Enabled,
    kPedal2Reading,
    kPedal2Finish,
    kPedal2Reset,
    kPedal2Range,
    kBoostPressure,
    kBoostTemperature,
    kFuelTemperature,
    kCoolantTemperature,
    kSupplyVoltage,
    kEngineRunning,
    kRackPosition,
    kRackSetpoint,
    kPedalPosition,
    kRackGainKp,
    kTachometerRatio,
    kFaultBlock,
    kSelfTest,
    kSwitches,
    kOutputs,
    kEngineHours,
    kEngineRevolutions,
    kDoorPedalLock,
    kCabSpeedControl,
    kEngineBaySpeedControl,
    kSpeedGainKd,
    kWarmIdleSpeed,
    kWarmPedalCorrection,
    kPedalCorrection,
    kIdleSpeed,
    kSpeedLimiterOn,
    kSpeedLimit,
    kStoreCommand,
    kEngineStopRequest,
    kCanSetting,
};

constexpr bool Ordered() {
    for (std::size_t i = 1; i < kTable.size(); ++i) {
        const auto& a = kTable[i - 1];
        const auto& b = kTable[i];
        // A pair equal to the one before it fails as well, so lower_bound finds exactly one row
        // for each pair.
        if (a.object > b.object || (a.object == b.object && a.offset >= b.offset)) return false;
    }
    return true;
}
static_assert(Ordered(), "the table is kept in object and offset order, each pair once");

// The static_assert below holds the fault block's 58 bytes to this bound; each slot has room for
// 64.
constexpr std::size_t kLargest = 58;

struct Slot {
    alignas(8) std::uint8_t bytes[64];
};

std::array<Slot, kTable.size()>& Slots() {
    // Zero-initialised on first use and never cleared afterwards.
    static std::array<Slot, kTable.size()> slots{};
    return slots;
}

std::size_t SlotIndex(const DataObject& object) {
    // Both pedal channels' readings share one buffer.
    const DataObject& key =
        (object.object == kPedal2Reading.object && object.offset == kPedal2Reading.offset)
            ? kPedal1Reading
            : object;
    const auto* row = FindDataObject(key.object, key.offset);
    // The slot index is the row's position in kTable; a pair that is not in the table falls back
    // to slot 0.
    return row != nullptr ? static_cast<std::size_t>(row - kTable.data()) : 0;
}

}  // namespace

static_assert(kFaultBlock.length <= kLargest);

std::span<const DataObject> DataObjectTable() {
    return kTable;
}

const DataObject* FindDataObject(std::uint16_t object, std::uint16_t offset) {
    const auto* it = std::lower_bound(
        kTable.begin(), kTable.end(), std::pair{object, offset},
        [](const DataObject& row, const std::pair<std::uint16_t, std::uint16_t>& key) {
            // Compares rows by object, then by offset. On the sorted table lower_bound stops at
            // the first row not below the pair, and the check below rejects that row unless both
            // fields match.
            return row.object < key.first || (row.object == key.first && row.offset < key.second);
        });
    if (it != kTable.end() && it->object == object && it->offset == offset) {
        return &*it;
    }
    return nullptr;
}

std::uint8_t* ValueBuffer(const DataObject& object) {
    return Slots()[SlotIndex(object)].bytes;
}

std::int16_t LoadSigned16(const DataObject& object) {
    // Reinterprets the 16 bits as signed: 0xFFFF gives -1.
    return static_cast<std::int16_t>(LoadUnsigned16(object));
}

std::uint16_t LoadUnsigned16(const DataObject& object) {
    std::uint8_t b[2];
    CopyValue(b, ValueBuffer(object), sizeof b);
    // Lowest byte first: the bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t LoadUnsigned32(const DataObject& object) {
    std::uint8_t b[4];
    CopyValue(b, ValueBuffer(object), sizeof b);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

void StoreUnsigned16(const DataObject& object, std::uint16_t value) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(value & 0xFF),
                               static_cast<std::uint8_t>(value >> 8)};
    CopyValue(ValueBuffer(object), b, sizeof b);
}

void StoreValue(const DataObject& object, std::uint32_t value) {
    // Any length other than 4 stores only the low 16 bits: 0x12345 stored into a two-byte object
    // leaves 0x2345.
    if (object.length == 4) {
        const std::uint8_t b[4] = {
            static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8 & 0xFF),
            static_cast<std::uint8_t>(value >> 16 & 0xFF), static_cast<std::uint8_t>(value >> 24)};
        CopyValue(ValueBuffer(object), b, sizeof b);
    } else {
        StoreUnsigned16(object, static_cast<std::uint16_t>(value));
    }
}

double Scaled(long double raw, long double scale) {
    // The product is formed in long double, so 1234 × 0.01L is rounded only once, on the way to
    // double.
    return static_cast<double>(raw * scale);
}

}  // namespace varnok
