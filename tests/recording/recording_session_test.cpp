// Recording and playback in the 1.4 window against varnok-unit on a
// pseudo-terminal: the real window (offscreen), link object, threads and
// serial channel, and real files in a folder of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>

#include "graph/graph_tools.h"
#include "livedata/dispatch_table.h"
#include "livedata/list_rows.h"
#include "recording/recording_columns.h"
#include "recording/recording_file.h"
#include "tests/recording/read_recording_file.h"
#include "tests/robustness/unit_window.h"
#include "tests/settings/recorded_boxes.h"
#include "tests/shell/qt_print.h"
#include "tests/support/frame_controls.h"
#include "tests/support/user_rights.h"
#include "userfiles/user_folders.h"

namespace varnok::test {
namespace {

using namespace objects;

Recording ReadFile(const QString& path) {
    return ReadRecordingFile(path);
}

// Column index as size_t, for indexing RecordingRow::values.
std::size_t At(const DataObject& object) {
    return static_cast<std::size_t>(RecordingColumnOf(object.object, object.offset));
}

// Each object's values in the unit's answers to reads, in order.
std::map<std::pair<std::uint16_t, std::uint16_t>, std::vector<std::uint32_t>> AnsweredValues(
    const std::vector<TraceFrame>& trace) {
    // The map is keyed by (object, offset), both read little-endian from bytes 1–2 and 3–4 of the
    // frame.
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::vector<std::uint32_t>> values;
    for (const TraceFrame& frame : trace) {
        const std::vector<std::uint8_t> data = frame.Data();
        // Frames the program sent, frames shorter than 7 bytes and frames not starting with 0xE0
        // are skipped.
        if (frame.fromProgram || data.size() < 7 || data[0] != 0xE0) continue;
        std::uint32_t raw = 0;
        // Bytes from 5 on form a little-endian value, built starting from the last byte. Bytes
        // 0x52, 0x03 give 0x0352, which is 850.
        for (std::size_t i = data.size(); i-- > 5;) raw = raw << 8 | data[i];
        values[{static_cast<std::uint16_t>(data[1] | data[2] << 8),
                static_cast<std::uint16_t>(data[3] | data[4] << 8)}]
            .push_back(raw);
    }
    return values;
}

// Whether `part` stands in `whole` as a run of consecutive values.
bool Contains(const std::vector<std::uint32_t>& whole, const std::vector<std::uint32_t>& part) {
    // std::search returns whole.begin() for an empty part, so an empty part counts as contained.
    return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

class RecordingSession : public UnitWindow {
protected:
    // The temporary folder must exist before the window's setup. The documents folder is then
    // pointed at it, so recordings and saved graphs land where RecordingFile() looks.
    void SetUp() override {
        ASSERT_TRUE(documents.isValid());
        UnitWindow::SetUp();
        ASSERT_TRUE(SetDocumentsFolder(documents.path()));
    }
    // The driver works the pedal: the values move.
    unit::UnitOptions Options() const override {
        unit::UnitOptions options = UnitWindow::Options();
        options.model.driver = true;
        return options;
    }
    // Returns empty unless exactly one .csv exists, so both a missing file and an extra file fail
    // the test.
    QString RecordingFile() const {
        const QStringList files = QDir(documents.path()).entryList({"*.csv"}, QDir::Files);
        return files.size() == 1 ? documents.filePath(files[0]) : QString();
    }
    // The count of reads the unit answered. Differences of this count are compared with the number
    // of values in a file.
    int Notified() const { return AllReads(); }

    QTemporaryDir documents;
    RecordedBoxes boxes;
};

// Ctrl+R while connected records into a new file named by the unit and the
// time; every value that reached the window during the recording is in it,
// as the unit sent it, and the file says what it holds.
TEST_F(RecordingSession, ARecordingHoldsExactlyTheValuesTheUnitSent) {
    Connect();
    // Opening a recording is not offered while connected.
    EXPECT_FALSE(form->OpenRecordingItem->isEnabled());
    ASSERT_TRUE(AwaitReads(kEngineSpeedN1, 2));
    // The window must be active for the Ctrl+R key click to reach its shortcut.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(form->RecordItem->isChecked());
    const int before = Notified();
    ASSERT_TRUE(AwaitReads(kEngineSpeedN1, 8, 10000));
    // The page with the switches is shown so that kSwitches is polled and recorded too.
    Controls(*form).PageControl2->setCurrentIndex(1);  // the switches and outputs
    ASSERT_TRUE(AwaitReads(kSwitches, 3, 10000));
    const auto status = form->findChild<QLabel*>("RecordingStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    const QString shown = status->text();
    EXPECT_TRUE(shown.startsWith("Запись: ")) << shown.toStdString();
    form->resize(800, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->width() == 800; }, 3000)) << form->width();
    // The window is shrunk to 800 wide while the recording status is shown, to check the status
    // bar still fits.
    EXPECT_LE(form->minimumSizeHint().width(), 800) << "the status bar fits the window";
    form->RecordItem->trigger();  // stop
    // Taken right after the stop, as the number of values notified while recording.
    const int recorded = Notified() - before;
    EXPECT_FALSE(form->RecordItem->isChecked());
    EXPECT_FALSE(status->isVisible());
    // The connection is dropped so the trace stops and the file is closed before it is read.
    Controls(*form).Button1->click();

    const QString path = RecordingFile();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("RK-24_ESU_SN004217_276_"));
    EXPECT_TRUE(status->toolTip().endsWith(QFileInfo(path).fileName()));
    // The last 23 characters are the start's date and time plus ".csv" (10 + 1 + 8 + 4), as in the
    // name format of the playback test.
    EXPECT_TRUE(shown.contains(QFileInfo(path).fileName().right(23)))
        << "the start's date and time are shown: " << shown.toStdString();
    const Recording file = ReadFile(path);
    ASSERT_TRUE(file.Complete()) << file.errorLine << ": " << file.error;
    EXPECT_EQ(file.header.program, "Varnok 1.4 beta 1.4.0.143");
    EXPECT_EQ(file.header.identification, "RK-24 ESU SN004217 276 2005-03-14");
    EXPECT_EQ(file.header.firmwareVersion, 276);
    EXPECT_EQ(file.header.port, unit->PortName());

    // Every value notified while recording, none twice.
    int values = 0;
    std::map<std::size_t, std::vector<std::uint32_t>> columns;
    for (const RecordingRow& row : file.rows) {
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            if (row.values[i]) {
                ++values;
                columns[i].push_back(*row.values[i]);
            }
        }
    }
    // A tolerance of one covers a value arriving just as recording starts or stops.
    EXPECT_NEAR(values, recorded, 1) << "a value arriving as the item was chosen may go either way";
    // And each column's values are the unit's answers, in their order.
    const auto answered = AnsweredValues(StoppedTrace());
    for (const auto& [column, recordedValues] : columns) {
        const DataObject& object = *RecordingColumns()[column].source;
        SCOPED_TRACE(object.meaning);
        const auto sent = answered.find({object.object, object.offset});
        ASSERT_NE(sent, answered.end());
        // Each column's recorded values must appear as one consecutive run in the unit's answers,
        // so nothing was dropped, reordered or duplicated.
        EXPECT_TRUE(Contains(sent->second, recordedValues));
    }
    EXPECT_GE(columns[At(kEngineSpeedN1)].size(), 8U);
    EXPECT_GE(columns[At(kSwitches)].size(), 3U);
    // Rows are a polling tick apart.
    ASSERT_GE(file.rows.size(), 10U);
    // The span stays below 300 ms times the number of rows, so rows average less than 300 ms
    // apart.
    EXPECT_LT(file.rows.back().ms - file.rows.front().ms,
              static_cast<std::int64_t>(file.rows.size()) * 300);
}

// A recording made by the program, replayed by varnok-unit and recorded
// again, gives the same values at the lists' resolution.
TEST_F(RecordingSession, ARecordingReplayedByTheUnitIsRecordedAgainAlike) {
    Connect();
    ASSERT_TRUE(AwaitReads(kEngineSpeedN1, 1));
    form->RecordItem->trigger();
    ASSERT_TRUE(AwaitReads(kEngineSpeedN1, 15, 15000));
    form->RecordItem->trigger();
    Controls(*form).Button1->click();
    const QString first = RecordingFile();
    ASSERT_FALSE(first.isEmpty());
    const Recording original = ReadFile(first);
    ASSERT_GE(original.rows.size(), 10U);

    // The fixture's options, with the driver on, plus the first recording as the unit's replay
    // file.
    unit::UnitOptions options = Options();
    options.replayFile = first.toStdString();
    unit::VirtualUnit replaying(options);
    std::ostringstream replayTrace;
    replaying.SetTraceStream(&replayTrace);
    std::string error;
    ASSERT_TRUE(replaying.Start(error)) << error;
    // The port box is pointed at the replaying unit before connecting again.
    Controls(*form).ComboBox1->setEditText(QString::fromStdString(replaying.PortName()));
    // Connect() asserts internally, so a failure inside it stops this test here.
    ASSERT_NO_FATAL_FAILURE(Connect());
    form->RecordItem->trigger();
    // The whole drive, and then each value read twice more: the drive's last
    // values, however slowly a loaded machine polls.
    QTest::qWait(static_cast<int>(original.DurationMs()));
    for (const DataObject* object : {&kEngineSpeedN1, &kEngineSpeedN2, &kRackPosition,
                                     &kPedalPosition, &kVehicleSpeed, &kBoostPressure}) {
        EXPECT_TRUE(AwaitReads(*object, 2, 10000)) << object->meaning;
    }
    form->RecordItem->trigger();
    Controls(*form).Button1->click();
    // The unit's trace is printed only if something failed.
    replaying.Stop();
    if (HasFailure()) {
        std::cout << LastLines(replayTrace.str(), 40);
    }

    // Sorted by name; with the first file removed, exactly one new recording must remain.
    QStringList files = QDir(documents.path()).entryList({"*.csv"}, QDir::Files, QDir::Name);
    files.removeAll(QFileInfo(first).fileName());
    ASSERT_EQ(files.size(), 1);
    const Recording again = ReadFile(documents.filePath(files[0]));
    ASSERT_TRUE(again.Complete());
    for (const DataObject* object : {&kEngineSpeedN1, &kEngineSpeedN2, &kRackPosition,
                                     &kPedalPosition, &kVehicleSpeed, &kBoostPressure}) {
        SCOPED_TRACE(object->meaning);
        std::vector<std::uint32_t> played;
        std::vector<std::uint32_t> heard;
        for (const RecordingRow& row : original.rows)
            if (row.values[At(*object)]) played.push_back(*row.values[At(*object)]);
        for (const RecordingRow& row : again.rows)
            if (row.values[At(*object)]) heard.push_back(*row.values[At(*object)]);
        ASSERT_FALSE(heard.empty());
        for (const std::uint32_t value : heard) {
            // Every value heard again must be one that was played; the timing of reads can skip
            // values but not invent them.
            EXPECT_NE(std::find(played.begin(), played.end(), value), played.end())
                << value << " was never recorded";
        }
        EXPECT_EQ(heard.back(), played.back()) << "the drive's last value stays";
    }
}

// "Открыть запись..." plays a recording in the Information view as if the
// unit were sending it: the lists show the recorded values, the graph draws
// them, the position can be moved, and the connection waits until the
// recording is closed.
TEST_F(RecordingSession, ThePlaybackShowsTheRecordedValues) {
    RecordingHeader header;
    header.identification = "RK-24";
    std::string text = RecordingHeaderText(header);
    // 101 rows, 200 ms apart, from 0 to 20000 ms. N1 runs 700 to 800, speed rises 1 km/h a row
    // (100 raw per km/h, as "12,5" is 1250), and the switches word turns 1 from row 50, at 10000
    // ms.
    for (int i = 0; i <= 100; ++i) {  // 20 seconds
        RecordingRow row;
        row.ms = i * 200;
        row.time = "2026-12-14 10:00:00,000";
        row.values.resize(RecordingColumns().size());
        row.values[At(kEngineSpeedN1)] = static_cast<std::uint32_t>(700 + i);
        row.values[At(kVehicleSpeed)] = static_cast<std::uint32_t>(i * 100);  // i km/h
        row.values[At(kSwitches)] = i >= 50 ? 1U : 0U;
        text += RecordingRowText(row);
    }
    // A name as long as the program's own, which must not push the
    // playback's controls out of an 800 x 600 window.
    const QString path =
        documents.filePath("RK-24_ESU_SN004217_276_2005-03-14_2026-12-14_10-00-00.csv");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    ASSERT_TRUE(form->OpenRecordingItem->isEnabled());
    ASSERT_TRUE(form->OpenRecording(path));
    // A well-formed file opens without any message box.
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(form->PlayingBack());
    // While playing back, connecting, N4 and recording are all disabled, and closing the recording
    // is enabled.
    EXPECT_FALSE(Controls(*form).Button1->isEnabled());
    EXPECT_FALSE(Controls(*form).N4->isEnabled());
    EXPECT_FALSE(form->RecordItem->isEnabled());
    EXPECT_TRUE(form->CloseRecordingItem->isEnabled());
    const auto sensor = [&](int row) {
        return Controls(*form).ListView5->topLevelItem(row)->text(1);
    };
    // The first list row shows N1's recorded value once playback has shown row 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sensor(0) == "700"; }, 2000))
        << sensor(0).toStdString();

    PlaybackBar& bar = *form->Player();
    form->resize(800, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->width() == 800; }, 3000)) << form->width();
    // Pending layout requests are handled before control positions are measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QWidget* control :
         std::initializer_list<QWidget*>{Controls(*form).StatusBar1, bar.PlayButton,
                                         bar.PositionSlider, bar.SpeedBox, bar.TimeLabel}) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_TRUE(control->isVisible());
        const QRect shown(control->mapTo(form.get(), QPoint(0, 0)), control->size());
        // Each control's rectangle, in the form's coordinates, must lie inside the 800 × 600
        // window.
        EXPECT_TRUE(form->rect().contains(shown)) << shown.x() << "+" << shown.width();
    }
    // Playback runs as soon as it is opened, so this click pauses it.
    bar.PlayButton->click();  // pause
    // 12000 ms is row 60: N1 is 760, speed is 60 km/h, and the switches word is 1 since 60 >= 50.
    bar.SeekTo(12000);
    EXPECT_EQ(sensor(0), "760");
    EXPECT_EQ(sensor(2), "60");
    EXPECT_EQ(Controls(*form).ListView3->topLevelItem(0)->text(1), "1") << "ignition on";
    // Rows 0 to 60 make 61 graph points.
    EXPECT_EQ(form->informationGraph.Count(kGraphEngineSpeed1), 61) << "every point to 12 s";
    EXPECT_TRUE(bar.TimeLabel->text().startsWith("00:12,0 из 00:20,0"))
        << bar.TimeLabel->text().toStdString();

    // The box and the signal are both set, since changing the box index alone is not relied on to
    // pick speed 8.
    bar.SpeedBox->setCurrentIndex(3);
    emit bar.SpeedChosen(8);
    bar.PlayButton->click();
    // Playback runs to the last row's N1 of 800 and pauses there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sensor(0) == "800"; }, 5000))
        << sensor(0).toStdString();
    EXPECT_EQ(bar.PlayButton->text(), "Пуск") << "paused at the end";

    form->CloseRecordingItem->trigger();
    EXPECT_FALSE(form->PlayingBack());
    EXPECT_TRUE(Controls(*form).Button1->isEnabled());
    // Closing the recording clears the lists instead of leaving the played values.
    EXPECT_EQ(sensor(0), "") << "what was played was not the unit's";
    // The connection works again after the recording is closed.
    Connect();
}

TEST_F(RecordingSession, AFileThatIsNotARecordingOrIsDamagedIsSaidSo) {
    const QString other = documents.filePath("other.csv");
    const QString damaged = documents.filePath("damaged.csv");
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Дата;Сумма\r\n1;2\r\n");
        RecordingHeader header;
        std::string text = RecordingHeaderText(header);
        RecordingRow row;
        row.values.resize(RecordingColumns().size());
        row.values[At(kEngineSpeedN1)] = 777;
        text += RecordingRowText(row) + "\"cut";
        QFile cut(damaged);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(text.data(), static_cast<qint64>(text.size()));
    }
    // A file that is not a recording is refused with a single message and nothing starts playing.
    EXPECT_FALSE(form->OpenRecording(other));
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_TRUE(boxes.shown[0].text.endsWith("не открыт: строка 1: это не запись данных Varnok."))
        << boxes.shown[0].text.toStdString();
    EXPECT_FALSE(form->PlayingBack());

    // A damaged file still opens: it plays the row before the damage, with a warning naming the
    // line.
    EXPECT_TRUE(form->OpenRecording(damaged));
    ASSERT_EQ(boxes.shown.size(), 2U);
    EXPECT_TRUE(boxes.shown[1].text.contains("повреждена (строка 10: строка оборвана)"))
        << boxes.shown[1].text.toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Controls(*form).ListView5->topLevelItem(0)->text(1) == "777"; }, 2000));
    form->CloseRecordingItem->trigger();
}

// The graph keeps the session's values after the disconnect, so that the
// end of a drive can still be looked at; its shown span goes out as a
// picture and as a recording the program plays; the next connect starts
// the history again.
TEST_F(RecordingSession, TheGraphKeepsTheDriveUntilTheNextConnectAndSavesItsSpan) {
    Connect();
    ASSERT_TRUE(AwaitReads(kEngineSpeedN1, 6, 10000));
    // The graph is looked at after disconnecting, to show its history is kept.
    Controls(*form).Button1->click();
    ASSERT_EQ(form->isConnected, 0);
    const GraphHistory& history = *form->informationGraph.Recorded();
    const std::size_t kept = history.Size(kGraphEngineSpeed1);
    ASSERT_GE(kept, 6U);

    // The shown span, paused, at 1 minute, written out.
    form->GraphTool()->ChooseSpan(1);
    form->GraphTool()->TogglePause();
    const QStringList files = form->SaveGraph();
    // On failure, the last message box's text is printed.
    ASSERT_EQ(files.size(), 2) << (boxes.shown.empty() ? ""
                                                       : boxes.shown.back().text.toStdString());
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Information);
    // The picture comes first, then the data.
    EXPECT_TRUE(files[0].endsWith(".png") && files[1].endsWith(".csv"));
    EXPECT_TRUE(QFileInfo(files[0]).fileName().startsWith("RK-24_ESU_SN004217_276_"));
    EXPECT_EQ(QFileInfo(files[0]).path(), QDir(documents.path()).absolutePath());
    const QImage shown =
        form->informationGraph.ShownPicture().convertToFormat(QImage::Format_RGB32);
    // The saved picture matches what the graph shows, pixel for pixel.
    EXPECT_EQ(QImage(files[0]).convertToFormat(QImage::Format_RGB32), shown);

    const Recording data = ReadFile(files[1]);
    ASSERT_TRUE(data.Complete()) << data.errorLine << ": " << data.error;
    EXPECT_EQ(data.header.identification, "RK-24 ESU SN004217 276 2005-03-14");
    std::vector<std::uint32_t> written;
    for (const RecordingRow& row : data.rows) {
        if (row.values[At(kEngineSpeedN1)]) written.push_back(*row.values[At(kEngineSpeedN1)]);
    }
    std::vector<std::uint32_t> kept1;
    for (std::size_t i = 0; i < history.Size(kGraphEngineSpeed1); ++i) {
        // Graph values are turned back into the unit's raw values to compare with the file.
        kept1.push_back(GraphRawValue(kEngineSpeedN1, history.At(kGraphEngineSpeed1, i).value));
    }
    EXPECT_EQ(written, kept1) << "every value of the minute, as the unit sent it";
    // Saving also puts the picture on the clipboard.
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());

    // "Открыть запись..." plays it.
    ASSERT_TRUE(form->OpenRecording(files[1]));
    EXPECT_TRUE(form->PlayingBack());
    form->CloseRecordingItem->trigger();

    Connect();
    // A new connect empties the history and unpauses the graph.
    EXPECT_EQ(form->informationGraph.Recorded()->Size(kGraphEngineSpeed1), 0U);
    EXPECT_FALSE(form->informationGraph.Paused());
    ASSERT_TRUE(AwaitReads(kEngineSpeedN1, 2));
    // After two reads the oldest point's time is below 5.0, so the history's time restarts at the
    // connect.
    EXPECT_LT(form->informationGraph.Recorded()->Oldest(), 5.0) << "its time starts at the connect";
}

// A folder that cannot be written, a disk that fills up and a file removed
// while recording: the recording ends with a message naming the file and
// why, and the session goes on.
TEST_F(RecordingSession, AFailedWriteEndsTheRecordingWithAMessageAndTheSessionGoesOn) {
    Connect();
    ASSERT_TRUE(AwaitReads(kEngineSpeedN1, 1));

    // The disk full: no file may grow past a few rows.
    form->RecordItem->trigger();
    ASSERT_TRUE(form->RecordItem->isChecked());
    const QString full = form->ValueRecorder().FilePath();
    // SIGXFSZ is ignored, so writing past the limit fails the write instead of ending the test
    // process.
    signal(SIGXFSZ, SIG_IGN);
    rlimit unlimited{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    rlimit small = unlimited;
    // The file size limit is set 2000 bytes above the file's current size, so a few more rows fit
    // before writes fail.
    small.rlim_cur = static_cast<rlim_t>(QFileInfo(full).size() + 2000);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ended = QTest::qWaitFor([&] { return !form->RecordItem->isChecked(); }, 10000);
    // The limit is restored before any assertion can end the test with it still in place.
    setrlimit(RLIMIT_FSIZE, &unlimited);
    ASSERT_TRUE(ended);
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown[0].text, "Запись остановлена: не удалось записать в файл " +
                                       QDir::toNativeSeparators(full) +
                                       ": файл стал слишком большим.");
    const Recording kept = ReadFile(full);
    // The rows written before the failure read back as a whole file.
    EXPECT_TRUE(kept.Complete()) << "what was written before stands: " << kept.error;
    EXPECT_GE(kept.rows.size(), 1U);

    // The file removed.
    form->RecordItem->trigger();
    ASSERT_TRUE(form->RecordItem->isChecked());
    const QString removed = form->ValueRecorder().FilePath();
    // The file is removed while recording; the program must notice and stop.
    ASSERT_TRUE(QFile::remove(removed));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->RecordItem->isChecked(); }, 5000));
    ASSERT_EQ(boxes.shown.size(), 2U);
    EXPECT_TRUE(boxes.shown[1].text.endsWith(QDir::toNativeSeparators(removed) + ": файл удалён."))
        << boxes.shown[1].text.toStdString();

    // Both failures end only the recording; the connection stays and polling goes on.
    EXPECT_EQ(form->isConnected, 1);
    EXPECT_TRUE(AwaitReads(kEngineSpeedN1, 3)) << "the session goes on";

    // A folder that cannot be written to.
    UserRights user;
    // Root ignores the folder's mode, so the test is skipped when rights cannot be lowered.
    if (!user.Lowered()) {
        GTEST_SKIP() << "running as root, whom no folder's mode keeps out";
    }
    const QString locked = documents.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    // 0500 lets the owner read and enter the folder but not create files in it.
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0500), 0);
    ASSERT_TRUE(SetDocumentsFolder(locked));
    form->RecordItem->trigger();
    EXPECT_FALSE(form->RecordItem->isChecked());
    ASSERT_EQ(boxes.shown.size(), 3U);
    EXPECT_EQ(boxes.shown[2].text,
              "Запись не начата: нет доступа к папке " + QDir::toNativeSeparators(locked) + ".");
    EXPECT_EQ(form->isConnected, 1);
    // Write permission is given back so the temporary folder can be removed.
    chmod(QFile::encodeName(locked).constData(), 0700);
}

// The program killed while it records (SIGKILL: no chance to close the
// file): what it wrote stands, the file opens whole, and both the window
// and varnok-unit play it.
TEST_F(RecordingSession, ARecordingCutShortByAKilledProgramOpensAndPlays) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // Started with posix_spawn rather than a fork: a fork of this test's
    // threads is what ThreadSanitizer cannot follow.
    const std::string program = RECORD_UNTIL_KILLED;
    const std::string port = unit->PortName();
    const std::string folder = documents.path().toStdString();
    const std::string settings = config.path().toStdString();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(port.c_str()),
                               const_cast<char*>(folder.c_str()),
                               const_cast<char*>(settings.c_str()), nullptr};
    // The child always runs offscreen; any QT_QPA_PLATFORM inherited from the environment is
    // dropped.
    std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen"};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "QT_QPA_PLATFORM=", 16) != 0)
            environment.emplace_back(*variable);
    }
    std::vector<char*> envp;
    // envp points into `environment`, which must outlive the posix_spawn call.
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    int out[2];
    // Both pipe ends close on exec; only the dup2 onto stdout carries the write end into the
    // child.
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t victim = 0;
    const int spawned =
        posix_spawn(&victim, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed so only the child holds one.
    close(out[1]);
    ASSERT_EQ(spawned, 0) << std::strerror(spawned);
    // Never left running when the test stops early.
    struct Reaper {
        pid_t& pid;
        ~Reaper() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reaper{victim};
    // Its first line is the recording's path.
    std::string line;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Polls with no wait and reads one byte at a time, so the event loop keeps running
            // until a newline arrives.
            pollfd ready{out[0], POLLIN, 0};
            char c = 0;
            while (poll(&ready, 1, 0) == 1 && read(out[0], &c, 1) == 1) {
                if (c == '\n') return true;
                line += c;
            }
            return false;
        },
        20000))
        << line;
    close(out[0]);
    const QString path = QString::fromStdString(line).trimmed();
    // Waits until the file holds at least 10 readable rows before killing the program.
    const bool recorded = QTest::qWaitFor([&] { return ReadFile(path).rows.size() >= 10; }, 20000);
    ASSERT_EQ(kill(victim, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(victim, &status, 0), victim);
    // The process has been reaped, so the Reaper does nothing.
    victim = 0;
    ASSERT_TRUE(recorded);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    const Recording cut = ReadFile(path);
    // The file cut by SIGKILL must still read as a complete recording.
    EXPECT_TRUE(cut.Complete()) << cut.errorLine << ": " << cut.error;
    EXPECT_GE(cut.rows.size(), 10U);

    // It opens with no message box and plays a value into the list.
    EXPECT_TRUE(form->OpenRecording(path));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !Controls(*form).ListView5->topLevelItem(0)->text(1).isEmpty(); }, 3000));
    form->CloseRecordingItem->trigger();

    unit::UnitOptions options = Options();
    options.replayFile = path.toStdString();
    unit::VirtualUnit replaying(options);
    std::string error;
    // The unit must also accept the cut file as its replay file.
    EXPECT_TRUE(replaying.Start(error)) << error;
}

}  // namespace
}  // namespace varnok::test
