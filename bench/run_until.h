// The benchmarks with windows wait in the event loop, as the program does.
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>
#include <cstdio>
#include <functional>

namespace varnok::bench {

// Runs the event loop until `done` says so (checked every `checkMs`) or
// `seconds` have passed.
inline void RunUntil(double seconds, const std::function<bool()>& done = {}, int checkMs = 20) {
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done && done()) loop.quit();
    });
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    if (done) check.start(checkMs);
    loop.exec();
}

// Offscreen unless QT_QPA_PLATFORM says otherwise, and only Qt's critical
// and fatal messages printed: the offscreen platform's notes (no size hints,
// no runtime folder) are not figures. Called before the application exists.
inline void QuietOffscreenQt() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        }
    });
}

}  // namespace varnok::bench
