/*
 * Builds the UTF-8 texts the adapter tools show: for a search that found nothing, one outcome line
 * per port tried; for one port, a line-by-line report of the device facts and of what the probe
 * did. Line adds a captioned line only for a non-empty value, so any fact the system did not give
 * leaves no line at all. ProbeOutcome and the end of AdapterCheckText check the probe's flags in
 * the same order: port error, answer, refusal, cancellation, then silence.
 */
#include "adapter/adapter_check.h"

#include "livedata/session_text.h"

namespace varnok {

namespace {

void Line(std::string& text, const std::string& caption, const std::string& value) {
    if (!value.empty()) {
        text += caption + ": " + value + "\n";
    }
}

// What one probe found, in a few words.
std::string ProbeOutcome(const ProbeResult& probe) {
    // A port error comes first: when the port did not open, the other flags tell nothing about the
    // line.
    if (probe.portError != PortError::None) {
        return std::string(PortErrorText(probe.portError));
    }
    if (probe.unitAnswered) {
        return "блок ответил";
    }
    if (probe.refused) {
        return "отказ в начале связи";
    }
    if (probe.cancelled) {
        return "проверка прервана";
    }
    // Only a silent unit gets the echo note, which shows whether the adapter at least carried our
    // frame.
    return probe.echoSeen ? "блок не ответил (эхо адаптера есть)" : "блок не ответил";
}

}  // namespace

std::string NotFoundText(const FindResult& result) {
    // An empty list gets its own sentence rather than a heading with nothing under it.
    if (result.tried.empty()) {
        return "Блок не найден: в списке нет ни одного порта.";
    }
    std::string text = "Блок не найден ни на одном порту.\n";
    for (const PortTried& tried : result.tried) {
        // The heading's own line end plus this one gives one blank line before the first port and
        // none between ports, and no line end after the last.
        text += "\n" + tried.port + ": " + ProbeOutcome(tried.result);
    }
    return text;
}

std::string AdapterCheckText(const std::string& portName, const AdapterDevice& device,
                             const ProbeResult& probe) {
    std::string text = "Порт: " + portName + "\n";
    // An unknown device gets this one line; the Line calls below then add nothing, since its facts
    // stay empty.
    if (!device.known) {
        text += "Устройство: система его не называет\n";
    }
    Line(text, "Устройство", device.name);
    Line(text, "Драйвер", device.driver);
    // One id is enough for the line: vendorId "1234" with no productId gives "USB: 1234:".
    if (!device.vendorId.empty() || !device.productId.empty()) {
        text += "USB: " + device.vendorId + ":" + device.productId + "\n";
    }
    Line(text, "Изготовитель", device.manufacturer);
    Line(text, "Изделие", device.product);
    Line(text, "Серийный номер", device.serial);
    // A known device without a readable timer says so; an unknown one gets no timer line, because
    // the line above already covers it.
    if (device.latencyMs) {
        text += "Таймер задержки: " + std::to_string(*device.latencyMs) + " мс\n";
    } else if (device.known) {
        text += "Таймер задержки: драйвер его не показывает\n";
    }
    const std::string advice = LatencyAdvice(device);
    if (!advice.empty()) {
        text += advice + "\n";
    }

    // The text stops here, because echo and answer lines would describe a line that was never
    // opened.
    if (probe.portError != PortError::None) {
        text += "Порт не открыт: " + std::string(PortErrorText(probe.portError)) + "\n";
        return text;
    }
    text += std::string("Эхо адаптера: ") + (probe.echoSeen ? "есть" : "нет") + "\n";
    if (probe.unitAnswered) {
        text += "Ответ блока: ";
        // An answered probe can lack a round trip when the observer did not note the answer's
        // time, and then it only says that there was an answer.
        text += probe.roundTripMs ? "через " + std::to_string(*probe.roundTripMs) + " мс"
                                  : std::string("есть");
        text += "\n";
    } else if (probe.refused) {
        text += "Ответ блока: отказ в начале связи\n";
    } else if (probe.cancelled) {
        text += "Ответ блока: проверка прервана\n";
    } else {
        text += "Ответ блока: блок не ответил\n";
    }
    return text;
}

}  // namespace varnok
