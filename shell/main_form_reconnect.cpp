// A lost link taken up again ("Переподключаться при потере связи" in
// "Параметры..."): after the watchdog has ended a session, the window
// connects again every 2 s on the same port until a connect succeeds, the
// user presses "Отключить" (the button, Alt+D, "Отключить ЭСУ") or chooses
// another port. Meanwhile the status bar counts the attempts; a recording
// stays open, with a mark where the link was lost and where it came back.
// The views stay as they are, so the same view is shown after it.
#include <QTimer>

#include "livedata/session_text.h"
#include "shell/main_form.h"
#include "shell/program_options_dialog.h"

namespace varnok {

namespace {

constexpr int kReconnectIntervalMs = 2000;

}  // namespace

void TForm1::BuildReconnect() {
    reconnectTimer = new QTimer(this);
    reconnectTimer->setObjectName("ReconnectTimer");
    reconnectTimer->setInterval(kReconnectIntervalMs);
    connect(reconnectTimer, &QTimer::timeout, this, &TForm1::ReconnectAttempt);
    // Another port chosen (or typed) ends the attempts on the old one.
    connect(ComboBox1, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (Reconnecting() && text != reconnectPort) {
            StopReconnecting();
        }
    });
}

bool TForm1::Reconnecting() const {
    return reconnectTimer != nullptr && reconnectTimer->isActive();
}

void TForm1::StartReconnecting() {
    reconnectPort = ComboBox1->currentText();
    reconnectAttempts = 0;
    // "связь потеряна в ...", and whatever the watchdog's disconnect added.
    lostReason = StatusReason().mid(2);
    lastAttemptFault.clear();
    reconnectTimer->start();
    ShowReconnecting();
}

void TForm1::ShowReconnecting() {
    // Like a session in progress: the button and "Отключить ЭСУ" end it.
    Button1->setText(QStringLiteral("Отключить"));
    N4->setEnabled(false);
    N9->setEnabled(true);
    EnableAdapterTools(false);
    UpdateRecordingItems();
    QString reason = lostReason + QStringLiteral(", переподключение");
    if (reconnectAttempts > 0) {
        reason += QStringLiteral(": попытка %1").arg(reconnectAttempts);
    }
    if (!lastAttemptFault.isEmpty()) {
        reason += QStringLiteral(" (") + lastAttemptFault + QStringLiteral(")");
    }
    SetStatusText(Text(kDisconnectedText), reason);
}

void TForm1::ReconnectAttempt() {
    ++reconnectAttempts;
    Connect();
    if (isConnected != 0) {
        reconnectTimer->stop();
        recorder->Mark(QStringLiteral("связь восстановлена"));
        return;
    }
    // Connect has shown why this attempt failed; the attempts go on.
    lastAttemptFault = StatusReason().mid(2);
    ShowReconnecting();
}

void TForm1::StopReconnecting() {
    reconnectTimer->stop();
    StopRecording();
    ShowDisconnected();
    // What was lost, and when, stays in sight.
    SetStatusText(Text(kDisconnectedText), lostReason);
}

bool TForm1::EndsWaitingConnect() {
    if (!Reconnecting()) {
        return false;
    }
    StopReconnecting();
    return true;
}

}  // namespace varnok
