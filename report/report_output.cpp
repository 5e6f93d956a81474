/*
 * Opens a saved report in the system's viewer, or prints it. Each of the two steps first calls a
 * replaceable function kept in a function-local static. While that function is empty, the system's
 * viewer or print dialog is used.
 */
#include "report/report_output.h"

#include <QDesktopServices>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>
#include <utility>

#include "report/report_page.h"

namespace varnok {

namespace {

std::function<bool(const QString&)>& Opener() {
    static std::function<bool(const QString&)> open;
    return open;
}

std::function<bool(QPrinter&)>& PrinterChooser() {
    static std::function<bool(QPrinter&)> choose;
    return choose;
}

}  // namespace

bool OpenReportFile(const QString& path) {
    if (Opener()) return Opener()(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool PrintFaultReport(const FaultReport& report, const QString& documentName, QWidget* parent,
                      QString* error) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName);
    printer.setPageSize(QPageSize(QPageSize::A4));
    if (PrinterChooser()) {
        if (!PrinterChooser()(printer)) return false;
    } else {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Печать отчёта"));
        if (dialog.exec() != QDialog::Accepted) return false;
    }
    // A failed paint only fills `error`; the call still returns true, because false is kept for a
    // cancelled dialog.
    if (!PaintFaultReport(report, printer)) {
        if (error != nullptr) {
            *error = QStringLiteral("принтер %1 не напечатал отчёт").arg(printer.printerName());
        }
    }
    return true;
}

ReportOutputStandIn::ReportOutputStandIn(std::function<bool(const QString&)> open,
                                         std::function<bool(QPrinter&)> choosePrinter)
    : previousOpen(std::exchange(Opener(), std::move(open))),
      previousChoose(std::exchange(PrinterChooser(), std::move(choosePrinter))) {}

ReportOutputStandIn::~ReportOutputStandIn() {
    Opener() = std::move(previousOpen);
    PrinterChooser() = std::move(previousChoose);
}

}  // namespace varnok
