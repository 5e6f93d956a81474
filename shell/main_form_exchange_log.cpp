// The exchange log in the 1.4 window: from the window's start the link's
// every frame and time-out goes into the log in memory (the last ten
// minutes, across sessions); "Сервис" → "Журнал обмена..." saves it as a
// text file where the user chooses, by default in the folder for the
// user's files. Nothing is written unless the user saves.
#include <QDateTime>
#include <QDir>

#include "exchangelog/exchange_text.h"
#include "settings/message_box.h"
#include "shell/graph_export.h"
#include "shell/main_form.h"
#include "shell/program_info.h"
#include "shell/save_file_name.h"
#include "userfiles/user_folders.h"

namespace varnok {

namespace {

const QString kLogCaption = QStringLiteral("Журнал обмена");

void Tell(QWidget* owner, QMessageBox::Icon icon, const QString& text) {
    ShowMessageBox(owner, MessageBoxRequest{icon, kLogCaption, text, QMessageBox::Ok});
}

std::int64_t LocalMs(std::int64_t utcMs) {
    return utcMs + std::int64_t{QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()} * 1000;
}

}  // namespace

void TForm1::BuildExchangeLog() {
    exchangeLog = std::make_unique<ExchangeLog>(wallClock);
    sock.LineLink().SetLineObserver(exchangeLog->Observer());
    ExchangeLogItem = AddServiceItem(QStringLiteral("&Журнал обмена..."), "ExchangeLogItem");
    connect(ExchangeLogItem, &QAction::triggered, this, &TForm1::ExchangeLogItemClick);
}

void TForm1::ExchangeLogItemClick() {
    // The log as it stands now; the link goes on filling it meanwhile.
    const ExchangeRecords records = exchangeLog->Records();
    if (records.entries.empty()) {
        Tell(this, QMessageBox::Information,
             QStringLiteral("Журнал обмена пуст: по линии ещё ничего не передавалось."));
        return;
    }
    // The dialog starts in the folder for the user's files; when that
    // cannot be made (a drive no longer there), in the home folder, so that
    // the log can still be saved somewhere.
    QString folder = DocumentsFolder();
    if (!EnsureFolder(folder, nullptr)) {
        folder = QDir::homePath();
    }
    const QString suggested = FreeFilePath(
        folder, kLogCaption + u' ' + QDateTime::currentDateTime().toString("yyyy-MM-dd HH-mm-ss"),
        QStringLiteral("txt"));
    const QString path = AskSaveFileName(this, kLogCaption, suggested,
                                         QStringLiteral("Текстовые файлы (*.txt);;Все файлы (*)"));
    if (path.isEmpty()) {
        return;
    }
    ExchangeLogHeader header;
    header.program = std::string(kProgramCaption) + " " + kProgramVersion;
    header.port = sock.PortName();
    const std::string text = ExchangeLogText(records, header, LocalMs);
    QString error;
    if (!WriteWholeFile(path, QByteArray::fromStdString(text), &error)) {
        // The log stays in memory: another place can be tried.
        Tell(this, QMessageBox::Warning,
             QStringLiteral("Журнал обмена не сохранён: ") + error + u'.');
        return;
    }
    Tell(this, QMessageBox::Information,
         QStringLiteral("Журнал обмена сохранён в файл\n%1").arg(QDir::toNativeSeparators(path)));
}

}  // namespace varnok
