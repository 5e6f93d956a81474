/*
 * Connects the Errors view's buttons to the unit through the three FaultRequests callbacks, which
 * are either given directly or built from a UnitSession. A refresh reads the fault block with a
 * wait. It then hands the list, the block copied from its shared value buffer and a reader of the
 * self-test object to FillFaultList. A failed read runs the disconnect action instead.
 */
#include "faults/errors_view.h"

#include <QTreeWidget>
#include <utility>

#include "faults/fault_list.h"
#include "link/value_lock.h"
#include "livedata/data_objects.h"
#include "livedata/unit_session.h"

namespace varnok {

namespace {

// Guarantees that the copy in LastFaultBlock fills the whole block from the object's buffer.
static_assert(objects::kFaultBlock.length == kFaultBlockSize);

// The callbacks hold the session by reference, so it must outlive the view.
FaultRequests SessionRequests(UnitSession& session) {
    return FaultRequests{
        [&session](const DataObject& object) { return session.ReadWaiting(object); },
        [&session] { return session.IsOpen(); },
        [&session] { session.ClearFaults(); },
    };
}

}  // namespace

ErrorsView::ErrorsView(QTreeWidget& faultList, FaultRequests link,
                       std::function<void()> onReadFailure)
    : list(faultList), requests(std::move(link)), disconnect(std::move(onReadFailure)) {}

ErrorsView::ErrorsView(QTreeWidget& faultList, UnitSession& session,
                       std::function<void()> onReadFailure)
    : ErrorsView(faultList, SessionRequests(session), std::move(onReadFailure)) {}

void ErrorsView::Button2Click() {
    RefreshFaultList();
}

void ErrorsView::Button3Click() {
    // The list is emptied even when no session is open.
    list.clear();
    if (requests.sessionOpen()) {
        requests.clearFaults();
    }
}

bool ErrorsView::RefreshFaultList() {
    // Both reads go into the objects' program-wide value buffers.
    if (requests.readWaiting(objects::kFaultBlock) == 0) {
        if (disconnect) {
            disconnect();
        }
        return false;
    }
    FillFaultList(list, LastFaultBlock(), [this]() -> std::optional<std::uint16_t> {
        if (requests.readWaiting(objects::kSelfTest) == 0) {
            return std::nullopt;
        }
        return LoadUnsigned16(objects::kSelfTest);
    });
    return true;
}

FaultStatusBlock ErrorsView::LastFaultBlock() {
    FaultStatusBlock block{};
    CopyValue(block.data(), ValueBuffer(objects::kFaultBlock), block.size());
    return block;
}

}  // namespace varnok
