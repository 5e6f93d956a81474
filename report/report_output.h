// What becomes of a saved report besides its file: opened in the system's
// PDF viewer, or printed through the system's print dialog. Behind one
// seam that tests replace, as they answer message boxes.
//
// Main thread only.
#pragma once

#include <QString>
#include <functional>

#include "report/fault_report.h"

class QPrinter;
class QWidget;

namespace varnok {

// Opens `path` in the program the system has for it; false when none took it.
bool OpenReportFile(const QString& path);

// Asks for a printer through the system's print dialog, then prints the
// report on it. False when the user cancelled; `error` is set when the
// printing itself failed.
bool PrintFaultReport(const FaultReport& report, const QString& documentName, QWidget* parent,
                      QString* error);

// Stands in for the system's viewer and print dialog for its lifetime
// (tests): `open` gets the path; `choosePrinter` gets the printer set up
// for the report and answers whether to print on it.
class ReportOutputStandIn {
public:
    ReportOutputStandIn(std::function<bool(const QString&)> open,
                        std::function<bool(QPrinter&)> choosePrinter);
    ~ReportOutputStandIn();
    ReportOutputStandIn(const ReportOutputStandIn&) = delete;
    ReportOutputStandIn& operator=(const ReportOutputStandIn&) = delete;

private:
    std::function<bool(const QString&)> previousOpen;
    std::function<bool(QPrinter&)> previousChoose;
};

}  // namespace varnok
