/*
 * Maps each data object the display uses to its target view, list row and graph channel, in a
 * constant array that is searched linearly by object and offset. The graph functions search the
 * same array. GraphSource finds the object behind a channel, GraphValue scales that object's
 * signed buffer value, and GraphRawValue turns a shown value back into the buffer's 16 bits.
 */
#include "livedata/dispatch_table.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace varnok {

namespace {

using namespace objects;
using T = DispatchTarget;

// Graph channels 0 to 6 each appear once here. GraphSource takes the first row that carries a
// channel, so a second row with the same channel would never be reached.
constexpr std::array kRows{
    DispatchRow{&kEngineSpeedN1, T::SensorRow, 0, 0},
    DispatchRow{&kEngineSpeedN2, T::SensorRow, 1, 1},
    DispatchRow{&kVehicleSpeed, T::SensorRow, 2, 5},
    DispatchRow{&kTachographConstant, T::Settings, -1, -1},
    DispatchRow{&kPedal1Enabled, T::Settings, -1, -1},
    DispatchRow{&kPedal1Reading, T::Gauge, -1, -1},
    DispatchRow{&kPedal2Enabled, T::Settings, -1, -1},
    DispatchRow{&kPedal2Reading, T::Gauge, -1, -1},
    DispatchRow{&kBoostPressure, T::SensorRow, 5, 6},
    DispatchRow{&kBoostTemperature, T::SensorRow, 6, -1},
    DispatchRow{&kFuelTemperature, T::SensorRow, 7, -1},
    DispatchRow{&kCoolantTemperature, T::SensorRow, 8, -1},
    DispatchRow{&kSupplyVoltage, T::SensorRow, 9, -1},
    DispatchRow{&kRackPosition, T::SensorRow, 3, 2},
    DispatchRow{&kRackSetpoint, T::GraphOnly, -1, 3},
    DispatchRow{&kPedalPosition, T::SensorRow, 4, 4},
    DispatchRow{&kRackGainKp, T::Settings, -1, -1},
    DispatchRow{&kTachometerRatio, T::Settings, -1, -1},
    DispatchRow{&kSwitches, T::Switches, -1, -1},
    DispatchRow{&kOutputs, T::Outputs, -1, -1},
    DispatchRow{&kEngineHours, T::EngineRow, 0, -1},
    DispatchRow{&kEngineRevolutions, T::EngineRow, 1, -1},
    DispatchRow{&kDoorPedalLock, T::Settings, -1, -1},
    DispatchRow{&kCabSpeedControl, T::Settings, -1, -1},
    DispatchRow{&kEngineBaySpeedControl, T::Settings, -1, -1},
    DispatchRow{&kSpeedGainKd, T::Settings, -1, -1},
    DispatchRow{&kWarmIdleSpeed, T::Settings, -1, -1},
    DispatchRow{&kWarmPedalCorrection, T::Settings, -1, -1},
    DispatchRow{&kPedalCorrection, T::Settings, -1, -1},
    DispatchRow{&kIdleSpeed, T::Settings, -1, -1},
    DispatchRow{&kSpeedLimiterOn, T::Settings, -1, -1},
    DispatchRow{&kSpeedLimit, T::Settings, -1, -1},
    DispatchRow{&kCanSetting, T::Settings, -1, -1},
};

constexpr DispatchRow kEngineRunningRow{&kEngineRunning, T::Nothing, -1, -1};

}  // namespace

const DispatchRow* FindDispatchRow(std::uint16_t object, std::uint16_t offset) {
    // Object 200 is matched before the scan and at any offset, and gets a row whose target is
    // Nothing.
    if (object == kEngineRunning.object) {
        return &kEngineRunningRow;
    }
    for (const DispatchRow& row : kRows) {
        if (row.source->object == object && row.source->offset == offset) {
            return &row;
        }
    }
    return nullptr;
}

double GraphValue(const DataObject& source) {
    return Scaled(LoadSigned16(source), source.scale);
}

const DataObject* GraphSource(int channel) {
    for (const DispatchRow& row : kRows) {
        // The first test stops a request for channel -1 from matching the rows that have no
        // channel.
        if (row.graphChannel >= 0 && row.graphChannel == channel) {
            return row.source;
        }
    }
    return nullptr;
}

std::uint16_t GraphRawValue(const DataObject& source, double value) {
    // The value was a signed 16-bit number times the scale.
    const long long raw = std::llround(value / static_cast<double>(source.scale));
    return static_cast<std::uint16_t>(
        static_cast<std::int16_t>(std::clamp(raw, -32768LL, 32767LL)));
}

}  // namespace varnok
