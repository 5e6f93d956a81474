/*
 * Builds the latency hint for both systems, appending each system's own how-to text from
 * LatencyHowTo.
 */
#include "adapter/adapter_device.h"

namespace varnok {

std::string LatencyAdvice(const AdapterDevice& device) {
    if (!device.latencyMs || *device.latencyMs <= kLatencyAdviceAboveMs) {
        return {};
    }
    return "Таймер задержки адаптера больше 2 мс: ответы блока приходят с опозданием. " +
           LatencyHowTo(device);
}

}  // namespace varnok
