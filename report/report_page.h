// The fault report laid out on A4 pages, and written as a PDF file.
//
// The report is laid out for one page: when its faults do not fit at the
// normal size, the type is made smaller step by step; only when even the
// smallest size does not hold them all does the table go on to further
// pages, its header repeated. No fault is ever left out.
//
// Main thread only (fonts are measured on the device painted on).
#pragma once

#include <QString>

#include "report/fault_report.h"

class QPagedPaintDevice;

namespace varnok {

// Paints the report on `device` (a PDF writer or a printer) from its first
// page on. False when the device could not be painted on or did not finish.
bool PaintFaultReport(const FaultReport& report, QPagedPaintDevice& device);
// How many pages the report takes on `device`.
int FaultReportPages(const FaultReport& report, QPagedPaintDevice& device);

// Writes the report as a new PDF file at `path` through QSaveFile: the file
// appears whole or not at all. False with the reason in `error`.
bool WriteFaultReportPdf(const FaultReport& report, const QString& path, QString* error);

}  // namespace varnok
