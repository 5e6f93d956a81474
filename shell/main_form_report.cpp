// The fault report in the 1.4 window: "Сервис" → "Отчёт об ошибках..."
// (Ctrl+P) reads the fault status block and the self-test result as
// "Обновить" does, waiting for each, and the engine's totals; makes the
// report (report/fault_report.h), saves it as PDF in the folder for the
// user's files, and offers to open or print it. The Errors view's list is
// left as it is.
#include <QDir>
#include <QFileInfo>

#include "report/fault_report.h"
#include "report/report_output.h"
#include "report/report_page.h"
#include "settings/message_box.h"
#include "shell/main_form.h"
#include "userfiles/user_folders.h"

namespace varnok {

namespace {

const QString kReportCaption = QStringLiteral("Отчёт об ошибках");
const QString kShownTime = QStringLiteral("dd.MM.yyyy HH:mm:ss");

void Tell(QWidget* owner, QMessageBox::Icon icon, const QString& text) {
    ShowMessageBox(owner, MessageBoxRequest{icon, kReportCaption, text, QMessageBox::Ok});
}

}  // namespace

void TForm1::BuildReport() {
    ReportItem = AddServiceItem(QStringLiteral("О&тчёт об ошибках..."), "ReportItem",
                                QKeySequence(Qt::CTRL | Qt::Key_P));
    ReportItem->setEnabled(false);
    connect(ReportItem, &QAction::triggered, this, &TForm1::ReportItemClick);
    // "Сброс ошибок" asks the unit to clear its faults when a session is
    // open; what the unit reports after it has come back.
    connect(Button3, &QPushButton::clicked, this, [this] {
        if (session.IsOpen()) {
            faultsCleared[session.Identification()] = QDateTime::currentDateTime();
        }
    });
}

void TForm1::ReportItemClick() {
    if (!session.IsOpen()) {
        return;
    }
    if (session.ReadWaiting(objects::kFaultBlock) == 0) {
        Tell(this, QMessageBox::Warning,
             QStringLiteral("Отчёт не составлен: блок не ответил на чтение ошибок."));
        return;
    }
    FaultReportInput input;
    input.block = ErrorsView::LastFaultBlock();
    if (session.ReadWaiting(objects::kSelfTest) != 0) {
        input.selfTest = LoadUnsigned16(objects::kSelfTest);
    }
    if (session.ReadWaiting(objects::kEngineHours) != 0) {
        input.engineMinutes = LoadUnsigned32(objects::kEngineHours);
    }
    if (session.ReadWaiting(objects::kEngineRevolutions) != 0) {
        input.engineRevolutions = LoadUnsigned32(objects::kEngineRevolutions);
    }
    const QDateTime now = QDateTime::currentDateTime();
    input.identification = session.Identification();
    input.firmwareVersion = firmwareVersion;
    input.time = now.toString(kShownTime).toStdString();
    if (const auto cleared = faultsCleared.find(input.identification);
        cleared != faultsCleared.end()) {
        input.clearedAt = cleared->second.toString(kShownTime).toStdString();
    }
    const FaultReport report = MakeFaultReport(input);

    const QString folder = DocumentsFolder();
    QString reason;
    if (!EnsureFolder(folder, &reason)) {
        Tell(this, QMessageBox::Warning, QStringLiteral("Отчёт не сохранён: ") + reason + u'.');
        return;
    }
    // Named as the recordings in the same folder are.
    const QString path = FreeFilePath(folder, FileStem(UnitName(), now), QStringLiteral("pdf"));
    if (!WriteFaultReportPdf(report, path, &reason)) {
        Tell(this, QMessageBox::Warning, QStringLiteral("Отчёт не сохранён: ") + reason + u'.');
        return;
    }

    MessageBoxRequest saved{
        QMessageBox::Information, kReportCaption,
        QStringLiteral("Отчёт сохранён в файл\n%1").arg(QDir::toNativeSeparators(path)),
        QMessageBox::Open | QMessageBox::Yes | QMessageBox::Close, QMessageBox::Open};
    saved.buttonTexts = {{QMessageBox::Open, QStringLiteral("&Открыть")},
                         {QMessageBox::Yes, QStringLiteral("&Печать...")},
                         {QMessageBox::Close, QStringLiteral("&Закрыть")}};
    const QMessageBox::StandardButton answer = ShowMessageBox(this, saved);
    if (answer == QMessageBox::Open && !OpenReportFile(path)) {
        Tell(this, QMessageBox::Warning,
             QStringLiteral("Не удалось открыть отчёт: в системе нет программы для PDF. "
                            "Файл: %1")
                 .arg(QDir::toNativeSeparators(path)));
    } else if (answer == QMessageBox::Yes) {
        QString error;
        if (PrintFaultReport(report, QFileInfo(path).fileName(), this, &error) &&
            !error.isEmpty()) {
            Tell(this, QMessageBox::Warning, QStringLiteral("Отчёт не напечатан: ") + error + u'.');
        }
    }
}

}  // namespace varnok
