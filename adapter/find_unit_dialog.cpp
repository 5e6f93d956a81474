/*
 * Runs the search over the port list. Probing, on the base class's thread, drives UnitFinder,
 * posting each port's start to ShowPort and the final FindResult to Finished. Finished stores the
 * result, fills the bar, and closes with accept when a unit was found or with reject otherwise.
 * The overridden reject handles Cancel and Esc: while the search runs it only raises the cancel
 * flag, and Finished closes the window later. running is main-thread state.
 */
#include "adapter/find_unit_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnok {

FindUnitDialog::FindUnitDialog(std::vector<std::string> list, Clock& c, QWidget* parent)
    : ProbeDialog(c, parent), ports(std::move(list)) {
    setObjectName("FindUnitDialog");
    setWindowTitle(QStringLiteral("Поиск блока"));
    setAccessibleName(QStringLiteral("Поиск блока"));

    portLabel = new QLabel(QStringLiteral("Порты проверяются..."), this);
    portLabel->setObjectName("FindUnitPort");
    portLabel->setAccessibleName(QStringLiteral("Проверяемый порт"));
    portLabel->setMinimumWidth(280);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName("FindUnitProgress");
    progressBar->setAccessibleName(QStringLiteral("Проверено портов"));
    // The bar counts ports done: with three ports it starts as "0 из 3"; an empty list gives the
    // range 0 to 0.
    progressBar->setRange(0, static_cast<int>(ports.size()));
    progressBar->setValue(0);
    progressBar->setFormat(QStringLiteral("%v из %m"));

    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName("FindUnitCancel");
    cancelButton->setAccessibleName(QStringLiteral("Отменить поиск"));
    cancelButton->setDefault(true);
    // The button goes to the overridden reject, so a click while searching cancels instead of
    // closing at once.
    connect(cancelButton, &QPushButton::clicked, this, &FindUnitDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(portLabel);
    layout->addWidget(progressBar);
    layout->addWidget(cancelButton, 0, Qt::AlignRight);
}

FindUnitDialog::~FindUnitDialog() {
    StopProbing();
}

void FindUnitDialog::Probing(PortProbe& probe, const std::atomic<bool>& cancelled) {
    UnitFinder finder(probe);
    const FindResult found = finder.Find(
        ports,
        [this](std::size_t index, std::size_t count, const std::string& port) {
            // The port name is copied into the lambda because the reference points at data on the
            // finder's thread.
            Post([this, index, count, name = QString::fromStdString(port)] {
                ShowPort(index, count, name);
            });
        },
        &cancelled);
    Post([this, found] { Finished(found); });
}

void FindUnitDialog::ShowPort(std::size_t index, std::size_t count, const QString& port) {
    // After a cancel, late updates would overwrite the "search is stopping" text.
    if (Cancelled()) {
        return;
    }
    portLabel->setText(
        QStringLiteral("Проверяется порт %1 (%2 из %3)").arg(port).arg(index + 1).arg(count));
    progressBar->setValue(static_cast<int>(index));
}

void FindUnitDialog::Finished(const FindResult& found) {
    // Once running is false, any later reject closes the window directly.
    running = false;
    result = found;
    progressBar->setValue(progressBar->maximum());
    // A search with no unit found, including a cancelled one, ends as rejected; Result still holds
    // the tried ports, for NotFoundText.
    if (result.found.empty()) {
        QDialog::reject();
    } else {
        accept();
    }
}

void FindUnitDialog::reject() {
    if (!running) {
        QDialog::reject();
        return;
    }
    // The port being tried is let go first; Finished closes the window.
    Cancel();
    // The window stays open until Finished; disabling the button keeps a second click from doing
    // anything meanwhile.
    cancelButton->setEnabled(false);
    portLabel->setText(QStringLiteral("Поиск прерывается..."));
}

}  // namespace varnok
