#include "settings/settings_save.h"

#include "livedata/data_objects.h"
#include "settings/message_box.h"

namespace varnok {

namespace {

static_assert(objects::kEngineStopRequest.length == 2);

void WriteWord(UnitSession& session, const DataObject& object, std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF),
                                   static_cast<std::uint8_t>(value >> 8)};
    // Whether the unit took it makes no difference to the save.
    session.WriteWaiting(object, bytes);
}

bool EngineStopped() {
    return LoadUnsigned16(objects::kEngineRunning) == 0;
}

// Asks the unit to stop the engine and waits for the running word to read
// 0: tested at once and after every pause of 100 ms, each pause followed by
// a fresh read (a failed read leaves the last value in place). The engine
// counts as stopped only when the word reads 0 after at most 39 pauses; a 0
// first seen after the 40th pause still ends the wait as a time-out, and a
// word that never reads 0 ends it after 41 pauses, about four seconds.
bool StopEngine(UnitSession& session, Clock& clock) {
    const DataObject& running = objects::kEngineRunning;
    WriteWord(session, objects::kEngineStopRequest, 1);
    int pauses = 0;
    while (!EngineStopped()) {
        clock.Sleep(kStopCheckPauseMs);
        session.ReadWaiting(running);
        ++pauses;
        if (pauses > kStopChecks) {
            break;
        }
    }
    return pauses < kStopChecks;
}

}  // namespace

QMessageBox::StandardButton AskToStopEngine(QWidget* owner) {
    MessageBoxRequest question{QMessageBox::Question, kStopEngineCaption, kStopEngineQuestion,
                               QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok};
    question.stayOnTop = true;
    return ShowMessageBox(owner, question);
}

void ShowStopTimeout(QWidget* owner) {
    // No caption of its own: the platform's default title.
    ShowMessageBox(owner, MessageBoxRequest{QMessageBox::NoIcon, QString(), kStopTimeoutMessage,
                                            QMessageBox::Ok});
}

void SaveSettings(UnitSession& session, Clock& clock, QWidget* owner,
                  const std::function<bool()>& beforeStore) {
    if (!session.IsOpen()) {
        return;
    }
    if (!EngineStopped()) {
        const QMessageBox::StandardButton answer = AskToStopEngine(owner);
        if (answer == QMessageBox::Cancel) {
            return;
        }
        // A box that could not be shown answers neither: the store is tried
        // as if the engine were stopped.
        if (answer == QMessageBox::Ok && !StopEngine(session, clock)) {
            WriteWord(session, objects::kEngineStopRequest, 0);
            ShowStopTimeout(owner);
            return;
        }
    }
    // Withdraws a stop request; done also when the engine was already stopped.
    WriteWord(session, objects::kEngineStopRequest, 0);
    if (beforeStore && !beforeStore()) {
        return;
    }
    if (session.StoreSettings() == 1) {
        MessageBoxRequest saved{QMessageBox::NoIcon, kSavedCaption, kSavedMessage, QMessageBox::Ok};
        saved.stayOnTop = true;
        ShowMessageBox(owner, saved);
    }
}

}  // namespace varnok
