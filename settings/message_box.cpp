/*
 * Sends every message box through ShowMessageBox, which hands the request to an installed answerer
 * when there is one and otherwise builds and runs a modal QMessageBox. MessageBoxAnswer swaps the
 * answerer held in one function-local static and puts the previous one back when it is destroyed.
 */
#include "settings/message_box.h"

#include <QAbstractButton>
#include <utility>

namespace varnok {

namespace {

MessageBoxAnswerer& Answerer() {
    static MessageBoxAnswerer answerer;
    return answerer;
}

}  // namespace

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const MessageBoxRequest& request) {
    if (Answerer()) {
        return Answerer()(request);
    }
    QMessageBox box(request.icon, request.title, request.text, request.buttons, parent);
    if (request.defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(request.defaultButton);
    }
    for (const auto& [button, text] : request.buttonTexts) {
        if (QAbstractButton* shown = box.button(button)) {
            shown->setText(text);
        }
    }
    if (request.stayOnTop) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// std::exchange installs the new answerer and keeps the old one, so nested installs come undone in
// reverse order.
MessageBoxAnswer::MessageBoxAnswer(MessageBoxAnswerer answerer)
    : previous(std::exchange(Answerer(), std::move(answerer))) {}

MessageBoxAnswer::~MessageBoxAnswer() {
    Answerer() = std::move(previous);
}

}  // namespace varnok
