// The trend graph's history and tools, wired into the 1.4 window: the graph
// keeps the last half hour from each connect on (and after a disconnect
// until the next connect), its hidden channels are kept in the program's
// own settings, and its context menu's "Сохранить рисунок и данные" writes
// the shown span's picture and values into the folder for the user's files.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "graph/graph_tools.h"
#include "recording/recording_file.h"
#include "settings/message_box.h"
#include "shell/graph_export.h"
#include "shell/main_form.h"
#include "shell/program_info.h"
#include "userfiles/program_settings.h"
#include "userfiles/user_folders.h"

namespace varnok {

namespace {

// Absent when every channel is shown: a zero mask removes the key, and reading falls back to 0.
const QString kHiddenChannelsKey = QStringLiteral("Graph/HiddenChannels");

}  // namespace

// The graph keeps its history and gets back the hidden-channel mask before the tools are built on
// it; the tools' save request runs SaveGraph.
void TForm1::BuildGraphTools() {
    informationGraph.EnableHistory();
    informationGraph.SetHiddenChannels(ProgramSetting(kHiddenChannelsKey, 0u).toUInt());
    graphTools = std::make_unique<GraphTools>(informationGraph, GraphSurface);
    connect(graphTools.get(), &GraphTools::SaveRequested, this, [this] { SaveGraph(); });
    connect(graphTools.get(), &GraphTools::HiddenChannelsChanged, this, [this](unsigned mask) {
        if (mask == 0) {
            RemoveProgramSetting(kHiddenChannelsKey);
        } else if (!SetProgramSetting(kHiddenChannelsKey, mask)) {
            ShowMessageBox(this,
                           {QMessageBox::Warning, "График",
                            "Выбор каналов не сохранён в настройках программы.", QMessageBox::Ok});
        }
    });
}

QStringList TForm1::SaveGraph() {
    const QString title = "Сохранить рисунок и данные";
    QString error;
    // Shows whatever the last failed call put into `error`, which it captures by reference.
    const auto failed = [this, &title, &error] {
        ShowMessageBox(
            this, {QMessageBox::Warning, title, "Не сохранено: " + error + ".", QMessageBox::Ok});
    };
    const QString folder = DocumentsFolder();
    if (!EnsureFolder(folder, &error)) {
        failed();
        return {};
    }
    // May be null; the data file then holds the header and no rows.
    const GraphHistory* history = informationGraph.Recorded();
    const double end = informationGraph.ShownEnd();
    // The shown span in seconds from the time origin. It can start before the origin: with end 20
    // and 60 seconds shown, `from` is -40, and the start is clamped to the origin itself.
    const double from = end - informationGraph.ShownSeconds();
    const std::int64_t origin = informationGraph.TimeOrigin();
    const QDateTime shownStart = QDateTime::fromMSecsSinceEpoch(
        origin + static_cast<std::int64_t>(std::max(0.0, from) * 1000.0));
    const QString stem = FileStem(UnitName(), QDateTime::currentDateTime()) + "_график";

    QStringList written;
    // Both files share the stem; FreeFilePath picks a name for each in `folder`.
    const QString picturePath = FreeFilePath(folder, stem, "png");
    if (!WriteWholeFile(picturePath, PngBytes(informationGraph.ShownPicture()), &error)) {
        // Nothing was written, so the returned list is empty.
        failed();
        return written;
    }
    written << picturePath;

    RecordingHeader header;
    header.program = std::string(kProgramCaption) + " " + kProgramVersion;
    header.identification = UnitName().toStdString();
    header.firmwareVersion = firmwareVersion;
    header.port = unitPort.toStdString();
    std::string text;
    const std::vector<RecordingRow> rows = history != nullptr
                                               ? GraphSpanRows(*history, from, end, origin)
                                               : std::vector<RecordingRow>{};
    // The first 19 characters of the first row's time, or the clamped shown start in the same
    // 19-character form when the span has no rows.
    header.started = rows.empty() ? shownStart.toString("yyyy-MM-dd HH:mm:ss").toStdString()
                                  : rows.front().time.substr(0, 19);
    text = RecordingHeaderText(header);
    for (const RecordingRow& row : rows) text += RecordingRowText(row);
    const QString dataPath = FreeFilePath(folder, stem, "csv");
    if (!WriteWholeFile(dataPath, QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                        &error)) {
        // The picture is already on disk and stays there; only its path is returned.
        failed();
        return written;
    }
    written << dataPath;
    // The clipboard gets the picture only once both files are written.
    graphTools->CopyPicture();
    ShowMessageBox(
        this, {QMessageBox::Information, title,
               "Сохранены рисунок " + QFileInfo(picturePath).fileName() + " и данные " +
                   QFileInfo(dataPath).fileName() + " в папке " + QDir::toNativeSeparators(folder) +
                   ". Рисунок скопирован в буфер обмена.",
               QMessageBox::Ok});
    return written;
}

}  // namespace varnok
