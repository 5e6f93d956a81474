// AppMessage's dispatch: each answered read goes to the part of the window
// that shows it, by object and offset.
#include "livedata/dispatch_table.h"
#include "livedata/live_lists.h"
#include "shell/main_form.h"

namespace varnok {

void TForm1::Dispatch(std::uint16_t object, std::uint16_t offset) {
    const DispatchRow* row = FindDispatchRow(object, offset);
    if (row == nullptr) {
        return;
    }
    switch (row->target) {
        case DispatchTarget::Nothing:
            return;
        case DispatchTarget::SensorRow:
            ShowRowValue(ListView5, row->row, ValueText(*row->source));
            break;
        case DispatchTarget::EngineRow:
            ShowRowValue(ListView2, row->row, ValueText(*row->source));
            break;
        case DispatchTarget::Switches:
            ShowBitRows(ListView3, kSwitchRows, LoadUnsigned16(*row->source));
            break;
        case DispatchTarget::Outputs:
            ShowBitRows(ListView4, kOutputRows, LoadUnsigned16(*row->source));
            break;
        case DispatchTarget::GraphOnly:
            break;
        case DispatchTarget::Settings:
            settingsView->ShowValue(object, offset);
            return;
        case DispatchTarget::Gauge:
            // The gauge follows the reading whether the dialog is shown or not.
            if (TForm2* dialog = CalibrationDialog()) {
                dialog->GaugeValue(object, offset);
            }
            return;
    }
    if (row->graphChannel >= 0) {
        informationGraph.AppendSample(row->graphChannel, GraphValue(*row->source));
        // Drawn once for the values that come together, not once each: a
        // paint per value cost the main thread more than all else it does
        // while connected.
        if (SpeedButton1->isChecked() && !graphRedraw->isActive()) {
            graphRedraw->start();
        }
    }
}

}  // namespace varnok
