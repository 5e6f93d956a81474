// The benchmarks with windows wait in the event loop, as the program does.
#pragma once

#include <QEventLoop>
#include <QTimer>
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

}  // namespace varnok::bench
