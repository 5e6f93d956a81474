// "Проверка адаптера...": what the system says about the port's device and
// what the line did when the port was probed, as the text the window shows
// and "Копировать" puts on the clipboard for a support request. Plain C++;
// the texts are UTF-8.
#pragma once

#include <string>

#include "adapter/adapter_device.h"
#include "adapter/port_probe.h"
#include "adapter/unit_finder.h"

namespace varnok {

// The result, one fact a line ("Эхо адаптера: есть").
std::string AdapterCheckText(const std::string& portName, const AdapterDevice& device,
                             const ProbeResult& probe);

// What "Найти блок" tells when no unit answered: every port tried and
// what it did ("ttyS0: блок не ответил").
std::string NotFoundText(const FindResult& result);

}  // namespace varnok
