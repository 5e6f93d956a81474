/*
 * Shows the check of one port. The constructor builds a read-only result box with a placeholder, a
 * disabled Copy button and Close. The base class runs Probing on its own thread when the dialog is
 * first shown: Probing probes the port's device path once and posts the result back. Finished then
 * runs on the main thread, fills in the report, records the echo when it can be told, and hands
 * the focus to Copy. done and echoes are written only there.
 */
#include "adapter/adapter_check_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "adapter/adapter_check.h"
#include "link/device_path.h"

namespace varnok {

AdapterCheckDialog::AdapterCheckDialog(std::string port, AdapterDevice facts, Clock& c,
                                       QWidget* parent)
    : ProbeDialog(c, parent), portName(std::move(port)), device(std::move(facts)) {
    setObjectName("AdapterCheckDialog");
    setWindowTitle(QStringLiteral("Проверка адаптера"));
    setAccessibleName(QStringLiteral("Проверка адаптера"));

    auto* caption = new QLabel(QStringLiteral("&Результат:"), this);
    resultText = new QPlainTextEdit(this);
    resultText->setObjectName("AdapterCheckText");
    resultText->setAccessibleName(QStringLiteral("Результат проверки адаптера"));
    resultText->setReadOnly(true);
    // Read-only, it still takes the focus, so that the keyboard can select
    // and a screen reader can read it line by line.
    resultText->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // The placeholder stays until Finished replaces the whole text.
    resultText->setPlainText(
        QStringLiteral("Проверяется порт %1...").arg(QString::fromStdString(portName)));
    resultText->setMinimumSize(460, 260);
    // With the buddy set, the label's mnemonic moves the focus into the result box.
    caption->setBuddy(resultText);

    copyButton = new QPushButton(QStringLiteral("&Копировать"), this);
    copyButton->setObjectName("AdapterCopyButton");
    copyButton->setAccessibleName(QStringLiteral("Копировать результат"));
    // Copy stays disabled until Finished, so the placeholder never reaches the clipboard.
    copyButton->setEnabled(false);
    connect(copyButton, &QPushButton::clicked, this, &AdapterCheckDialog::CopyButtonClick);

    closeButton = new QPushButton(QStringLiteral("&Закрыть"), this);
    closeButton->setObjectName("AdapterCloseButton");
    closeButton->setAccessibleName(QStringLiteral("Закрыть"));
    // Close only hides the window through reject; the probe thread is stopped and joined by the
    // destructor.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copyButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(resultText);
    layout->addLayout(buttons);
    setTabOrder(resultText, copyButton);
    setTabOrder(copyButton, closeButton);
}

AdapterCheckDialog::~AdapterCheckDialog() {
    // Stopped here, before the members go: the thread reads portName, and posted calls use the
    // widgets. The base destructor's call would come after they are destroyed.
    StopProbing();
}

void AdapterCheckDialog::Probing(PortProbe& probe, const std::atomic<bool>& cancelled) {
    // The port box's name is turned into a device path. The flag is passed on, so StopProbing cuts
    // the wait short.
    const ProbeResult result = probe.Probe(DevicePathForPort(portName), &cancelled);
    // The result is captured by value because this thread's stack is gone when the main thread
    // runs Finished.
    Post([this, result] { Finished(result); });
}

void AdapterCheckDialog::Finished(const ProbeResult& probe) {
    done = true;
    // The echo is known when it came back, or when the unit answered
    // without it; a silent line says nothing about it.
    if (probe.portError == PortError::None && (probe.echoSeen || probe.unitAnswered)) {
        echoes = probe.echoSeen;
    }
    resultText->setPlainText(QString::fromStdString(AdapterCheckText(portName, device, probe)));
    copyButton->setEnabled(true);
    // Copy becomes the default and focused button, so Enter copies the finished report.
    copyButton->setDefault(true);
    copyButton->setFocus();
}

QString AdapterCheckDialog::ResultText() const {
    return resultText->toPlainText();
}

void AdapterCheckDialog::CopyButtonClick() {
    QGuiApplication::clipboard()->setText(ResultText());
}

}  // namespace varnok
