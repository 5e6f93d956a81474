/*
 * Lays the fault report out on A4 pages with 15 mm margins and paints it on a PDF writer or a
 * printer. Layout walks the report top to bottom, keeping a y position and a page count; without a
 * painter it only measures, and with one it paints the same boxes. BodySize measures at 10, 9, 8,
 * 7 and 6 points and keeps the first size that fits one page, and the painting pass then uses that
 * size. WriteFaultReportPdf paints into a QSaveFile, so the target changes only on a commit after
 * every step succeeded.
 */
#include "report/report_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <vector>

namespace varnok {

namespace {

constexpr double kMarginMm = 15;
// The type sizes tried in turn until the report fits one page, in points.
constexpr std::array<double, 5> kBodySizes = {10, 9, 8, 7, 6};
constexpr double kCellPaddingMm = 1.2;
// Shares of the table's width: №, code, description, state.
constexpr std::array<double, 4> kColumns = {0.06, 0.13, 0.53, 0.28};
const char* const kFontFamily = "Arial";  // Liberation Sans on Linux, its metric twin

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Walks the report once: measures it, and paints it when a painter is given.
class Layout {
public:
    Layout(QPagedPaintDevice& target, double bodyPoints, QPainter* paintWith)
        : device(target),
          painter(paintWith),
          body(kFontFamily),
          bold(kFontFamily),
          title(kFontFamily) {
        body.setPointSizeF(bodyPoints);
        bold.setPointSizeF(bodyPoints);
        bold.setBold(true);
        title.setPointSizeF(bodyPoints * 1.5);
        title.setBold(true);
        // Millimetres are turned into device units through the device's vertical dpi: at 300 dpi
        // one millimetre is about 11.8 units.
        const double dpi = device.logicalDpiY();
        mm = dpi / 25.4;
        pageWidth = device.width();
        pageHeight = device.height();
        top = 0;
        y = top;
    }

    // Lays the report out; the number of pages it took.
    int Run(const FaultReport& report) {
        Paragraph(Text(report.title), title, mm * 4);
        for (const auto& [label, value] : report.facts) {
            Fact(Text(label), Text(value));
        }
        y += mm * 4;
        Paragraph(QStringLiteral("Ошибки"), bold, mm * 1.5);
        if (!report.rows.empty()) {
            TableRow({QStringLiteral("№"), QStringLiteral("Код"), QStringLiteral("Описание"),
                      QStringLiteral("Состояние")},
                     bold, true);
            for (const FaultReport::Row& row : report.rows) {
                QString state = Text(row.state);
                if (row.cameBack) state += QStringLiteral("\n") + QString::fromUtf8(kCameBackText);
                TableRow({Text(row.number), Text(row.code), Text(row.text), state}, body, false);
            }
            y += mm * 2;
        }
        if (!report.faultsNote.empty()) Paragraph(Text(report.faultsNote), body, mm * 3);
        y += mm * 2;
        Paragraph(Text(report.selfTest), body, mm * 6);
        Paragraph(
            QStringLiteral("Составлен программой %1 %2")
                .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()),
            body, 0);
        return pages;
    }

    bool Failed() const { return failed; }

private:
    // The height of the text once wrapped to `width`, measured with the device's own font metrics.
    // The 1e6-high box only lets the text wrap without being cut.
    double Height(const QString& text, const QFont& font, double width) const {
        const QFontMetricsF metrics(font, &device);
        return metrics
            .boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text)
            .height();
    }

    // Goes on to a new page when `height` does not fit below y.
    void Room(double height) {
        // An item at the top of a page is never moved on, even when it is taller than a page, so
        // such an item cannot cause endless page breaks. Without a painter only the count rises,
        // which is what the measuring passes need.
        if (y + height <= pageHeight || y == top) return;
        ++pages;
        y = top;
        if (painter != nullptr && !device.newPage()) failed = true;
    }

    void Draw(const QRectF& box, const QString& text, const QFont& font) {
        if (painter == nullptr) return;
        painter->setFont(font);
        painter->drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    }

    void Paragraph(const QString& text, const QFont& font, double after) {
        const double height = Height(text, font, pageWidth);
        Room(height);
        Draw(QRectF(0, y, pageWidth, height), text, font);
        y += height + after;
    }

    void Fact(const QString& label, const QString& value) {
        // The label takes 45% of the width in the body font and the value takes the rest in bold.
        // The line is as tall as the taller of the two wrapped texts.
        const double labelWidth = pageWidth * 0.45;
        const double height = std::max(Height(label + QStringLiteral(":"), body, labelWidth),
                                       Height(value, bold, pageWidth - labelWidth));
        Room(height);
        Draw(QRectF(0, y, labelWidth, height), label + QStringLiteral(":"), body);
        Draw(QRectF(labelWidth, y, pageWidth - labelWidth, height), value, bold);
        y += height + mm * 0.8;
    }

    void TableRow(const std::array<QString, 4>& cells, const QFont& font, bool header) {
        const double pad = mm * kCellPaddingMm;
        std::array<double, 4> widths{};
        double height = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            widths[i] = pageWidth * kColumns[i];
            height = std::max(height, Height(cells[i], font, widths[i] - 2 * pad));
        }
        height += 2 * pad;
        // When Room starts a new page for a data row, the header kept from the first header row is
        // drawn at the top of that page, and the row then goes under it.
        const int before = pages;
        Room(height);
        if (!header && pages != before) TableRow(headerCells, bold, true);
        if (header) headerCells = cells;
        double x = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (painter != nullptr) {
                painter->setPen(QPen(Qt::black, mm * 0.2));
                painter->setBrush(header ? QColor(225, 225, 225) : QColor(Qt::white));
                painter->drawRect(QRectF(x, y, widths[i], height));
            }
            Draw(QRectF(x + pad, y + pad, widths[i] - 2 * pad, height - 2 * pad), cells[i], font);
            x += widths[i];
        }
        y += height;
    }

    QPagedPaintDevice& device;
    QPainter* painter;
    QFont body;
    QFont bold;
    QFont title;
    std::array<QString, 4> headerCells;
    double mm = 1;
    double pageWidth = 0;
    double pageHeight = 0;
    double top = 0;
    double y = 0;
    int pages = 1;
    bool failed = false;
};

void SetA4(QPagedPaintDevice& device) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                     QPageLayout::Millimeter));
}

// The largest type that fits one page, or the smallest.
double BodySize(const FaultReport& report, QPagedPaintDevice& device) {
    for (const double size : kBodySizes) {
        // A fresh measuring Layout is made for each size, so no position or page count carries
        // over between tries.
        if (Layout(device, size, nullptr).Run(report) == 1) return size;
    }
    // When even 6 points takes more than one page, 6 is used and the table runs on over further
    // pages.
    return kBodySizes.back();
}

}  // namespace

int FaultReportPages(const FaultReport& report, QPagedPaintDevice& device) {
    SetA4(device);
    return Layout(device, BodySize(report, device), nullptr).Run(report);
}

bool PaintFaultReport(const FaultReport& report, QPagedPaintDevice& device) {
    SetA4(device);
    const double size = BodySize(report, device);
    QPainter painter;
    if (!painter.begin(&device)) return false;
    Layout layout(device, size, &painter);
    layout.Run(report);
    // Both must hold: the painter must end cleanly, and no new page may have failed during the
    // run.
    return painter.end() && !layout.Failed();
}

bool WriteFaultReportPdf(const FaultReport& report, const QString& path, QString* error) {
    QSaveFile file(path);
    const auto fail = [&](const QString& why) {
        if (error != nullptr) {
            *error = QStringLiteral("не удалось записать %1: %2")
                         .arg(QDir::toNativeSeparators(path), why);
        }
        file.cancelWriting();
        return false;
    };
    // fail cancels the QSaveFile's writing, so no partial file replaces the target. It also fills
    // `error` with the path in native separators and the reason.
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    {
        // The writer lives only in this block, so it is gone before the file's error is checked
        // and the file is committed.
        QPdfWriter pdf(&file);
        pdf.setResolution(300);
        pdf.setTitle(QString::fromStdString(report.title));
        pdf.setCreator(QCoreApplication::applicationName());
        if (!PaintFaultReport(report, pdf)) return fail(QStringLiteral("страница не составлена"));
    }
    // A write that failed on the way (a full disk) shows in the file's error.
    if (file.error() != QFileDevice::NoError) return fail(file.errorString());
    if (!file.commit()) return fail(file.errorString());
    return true;
}

}  // namespace varnok
