/*
 * Routes the save question through one static answerer. While that answerer is empty, the real
 * QFileDialog is shown. SaveFileNameAnswer swaps its own answerer in and restores the previous one
 * when it is destroyed, so nested installs unwind in reverse order.
 */
#include "shell/save_file_name.h"

#include <QFileDialog>
#include <utility>

namespace varnok {

namespace {

SaveFileNameAnswerer& Answerer() {
    static SaveFileNameAnswerer answerer;
    return answerer;
}

}  // namespace

QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                        const QString& filter) {
    // An empty std::function tests false, so the system dialog is used.
    if (Answerer()) {
        return Answerer()(suggested);
    }
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

SaveFileNameAnswer::SaveFileNameAnswer(SaveFileNameAnswerer answerer)
    : previous(std::exchange(Answerer(), std::move(answerer))) {}

SaveFileNameAnswer::~SaveFileNameAnswer() {
    Answerer() = std::move(previous);
}

}  // namespace varnok
