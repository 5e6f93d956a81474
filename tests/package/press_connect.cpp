// Loaded into an installed program with LD_PRELOAD by the package test
// (scripts/package-test.sh), so that the program as the package ships it,
// which takes no options, can be connected without a screen: once the main
// window is shown it types the port named by VARNOK_TEST_PORT into the port
// box and presses "Подключить", as a technician would. When the window says
// it is connected it prints the status bar's text, leaves the session
// polling for VARNOK_TEST_HOLD_MS milliseconds (default 2000), checks that
// the session still holds and closes the window, which ends the session and
// the program with status 0. A failure prints why and ends the program with
// status 3.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int kPollMs = 50;
constexpr qint64 kConnectLimitMs = 30000;

QWidget* MainWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->findChild<QPushButton*>("Button1") != nullptr) {
            return window;
        }
    }
    return nullptr;
}

QString StatusText(const QWidget* window) {
    const auto* bar = window->findChild<QStatusBar*>("StatusBar1");
    if (bar == nullptr) return {};
    QStringList texts;
    for (const QLabel* label : bar->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) texts << label->text();
    }
    return texts.join(" | ");
}

void Report(const char* what, const QString& text) {
    std::printf("press-connect: %s%s%s\n", what, text.isEmpty() ? "" : ": ",
                text.toUtf8().constData());
    std::fflush(stdout);
}

void Fail(const char* what, const QString& text = {}) {
    Report(what, text);
    QCoreApplication::exit(3);
}

bool Connected(const QWidget* window) {
    return window->findChild<QPushButton*>("Button1")->text() == QStringLiteral("Отключить") &&
           StatusText(window).startsWith(QStringLiteral("Подключен:"));
}

// Owned by the application object, so it goes with it.
class PressConnect : public QObject {
public:
    explicit PressConnect(QObject* application)
        : QObject(application),
          port(qEnvironmentVariable("VARNOK_TEST_PORT")),
          holdMs(qEnvironmentVariableIntValue("VARNOK_TEST_HOLD_MS")) {
        if (holdMs <= 0) holdMs = 2000;
        clock.start();
        timer.setInterval(kPollMs);
        QObject::connect(&timer, &QTimer::timeout, [this] { Step(); });
        timer.start();
    }

private:
    void Step() {
        QWidget* window = MainWindow();
        if (window == nullptr) {
            if (clock.elapsed() > kConnectLimitMs) {
                timer.stop();
                Fail("no main window");
            }
            return;
        }
        switch (stage) {
            case Stage::Press: {
                window->findChild<QComboBox*>("ComboBox1")->setEditText(port);
                stage = Stage::AwaitConnect;
                // The connect runs inside the click; the next steps see its result.
                window->findChild<QPushButton*>("Button1")->click();
                return;
            }
            case Stage::AwaitConnect:
                if (Connected(window)) {
                    Report("connected", StatusText(window));
                    connectedAt = clock.elapsed();
                    stage = Stage::Hold;
                } else if (StatusText(window).startsWith(QStringLiteral("Отключен")) ||
                           clock.elapsed() > kConnectLimitMs) {
                    // Both builds connect inside the click, so a status that
                    // still says disconnected is the connect's verdict.
                    timer.stop();
                    Fail("not connected", StatusText(window));
                }
                return;
            case Stage::Hold:
                if (!Connected(window)) {
                    timer.stop();
                    Fail("the session ended by itself", StatusText(window));
                } else if (clock.elapsed() - connectedAt >= holdMs) {
                    timer.stop();
                    Report("still connected, closing", {});
                    window->close();
                }
                return;
        }
    }

    enum class Stage { Press, AwaitConnect, Hold };

    QString port;
    int holdMs;
    QTimer timer;
    QElapsedTimer clock;
    Stage stage = Stage::Press;
    qint64 connectedAt = 0;
};

// Runs when the program constructs its application object.
void Start() {
    new PressConnect(QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
