// AppMessage's dispatch: each answered read goes to the part of the window
// that shows it, by object and offset.
#include <algorithm>

#include "livedata/dispatch_table.h"
#include "livedata/live_lists.h"
#include "shell/main_form.h"

namespace varnok {

void TForm1::Dispatch(std::uint16_t object, std::uint16_t offset) {
    NoteConnectReads(object, offset);
    const DispatchRow* row = FindDispatchRow(object, offset);
    if (row == nullptr) {
        return;
    }
    if (recorder->Recording() && row->source != nullptr) {
        recorder->Value(object, offset,
                        row->source->type == ValueType::Unsigned32 ? LoadUnsigned32(*row->source)
                                                                   : LoadUnsigned16(*row->source));
    }
    switch (row->target) {
        case DispatchTarget::Nothing:
            return;
        case DispatchTarget::SensorRow:
        case DispatchTarget::EngineRow:
        case DispatchTarget::Switches:
        case DispatchTarget::Outputs:
        case DispatchTarget::GraphOnly:
            ShowInListsAndGraph(*row, true);
            return;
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
}

void TForm1::ShowInListsAndGraph(const DispatchRow& row, bool toGraph) {
    if (row.target != DispatchTarget::GraphOnly &&
        std::find(rowsToShow.begin(), rowsToShow.end(), &row) == rowsToShow.end()) {
        rowsToShow.push_back(&row);
    }
    if (toGraph && row.graphChannel >= 0) {
        informationGraph.AppendSample(row.graphChannel, GraphValue(*row.source));
        graphToDraw = graphToDraw || SpeedButton1->isChecked();
    }
    // Shown once for the values that come together, not once each: a paint
    // per value cost the main thread more than all else it does while
    // connected.
    ShowValuesSoon();
}

void TForm1::ShowArrivedValues() {
    valuesShown->stop();
    valuesShownAt = clock.TickCount();
    // Each row shows its value buffer as it is now, which may already hold
    // a later answer than the one that was notified.
    for (const DispatchRow* row : rowsToShow) {
        switch (row->target) {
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
            default:
                break;
        }
    }
    rowsToShow.clear();
    if (graphToDraw && SpeedButton1->isChecked()) {
        RedrawGraph(false);
    }
    graphToDraw = false;
}

}  // namespace varnok
