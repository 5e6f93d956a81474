// Redraws of the Information view graph with full histories. A redraw
// without rebuild runs for every value of every channel, about 35 times a
// second while connected, so it has to stay far below a millisecond at the
// usual sizes. Every size is in logical pixels, at a device pixel ratio of 1
// and of 2 (a screen scaled to 200 %, with four times the pixels). Run on a
// desktop, or offscreen on the two screens of tests/support/screens/two-ratios.json
// as scripts/bench.sh does; a ratio no screen has is reported as an error.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "graph/graph_view.h"
#include "graph/information_graph.h"

namespace varnok {
namespace {

// Sizes of the graph area: about what an 800 x 600 window leaves it beside
// the lists, a whole 800 x 600 picture, and a whole full-HD screen; each at
// ratio 1 and 2 (the third argument, in per cent).
void Sizes(benchmark::internal::Benchmark* b) {
    for (int ratio : {100, 200}) {
        b->Args({467, 440, ratio})->Args({800, 600, ratio})->Args({1920, 1080, ratio});
    }
    b->ArgNames({"w", "h", "ratio%"})->Unit(benchmark::kMicrosecond);
}

// The screen of that device pixel ratio, or null.
QScreen* ScreenOfRatio(double ratio) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->devicePixelRatio() == ratio) return screen;
    }
    return nullptr;
}

// A window of the given size with the graph over all of it, every channel's
// history full of a slowly changing signal, as after half a minute connected
// (or, with `historySeconds`, the graph keeping its history as the 1.4
// window's does, that long connected; `noisy`: with a little noise on the
// wave).
class Scene {
public:
    Scene(int width, int height, QScreen* screen, int historySeconds = 0, bool noisy = false)
        : noisy_(noisy), graph_([this] { return now_; }) {
        window_.setScreen(screen);
        window_.move(screen->geometry().topLeft());
        window_.resize(width, height);
        auto* view = new GraphView(&window_);
        if (historySeconds > 0) graph_.EnableHistory();
        graph_.AttachView(view);
        graph_.SetUpGraph();
        graph_.SetGraphArea(0, 0, width, height);
        graph_.StartHistory(0);
        const int cycles = std::max(InformationGraph::kHistoryLength + 10, historySeconds * 5);
        for (int i = 0; i < cycles; ++i) AppendCycle();
        window_.show();
        QCoreApplication::processEvents();
        graph_.RedrawGraph(true);
    }

    // Every channel's next value, 200 ms after the last.
    void AppendCycle() {
        static constexpr double kRanges[] = {3000.0, 3000.0, 100.0, 100.0, 100.0, 100.0, 2.0};
        now_ += 200;
        for (int channel = 0; channel < InformationGraph::kChannels; ++channel) {
            const double phase = cycle_ * 0.2 / (3.0 + channel);
            // A little noise on the wave, as a real signal has: every
            // column of a long span then has a range to draw.
            const double noise = noisy_ ? 0.02 * std::sin(cycle_ * 2.7 + channel) : 0.0;
            graph_.AppendSample(channel, kRanges[channel] * (0.5 + 0.4 * std::sin(phase) + noise));
        }
        ++cycle_;
    }

    InformationGraph& Graph() { return graph_; }

private:
    long cycle_ = 0;
    bool noisy_;
    std::uint32_t now_ = 0;
    QWidget window_;
    InformationGraph graph_;
};

// The scene of the benchmark's arguments, or null after reporting that no
// screen has its ratio.
std::unique_ptr<Scene> MakeScene(benchmark::State& state, int historySeconds = 0,
                                 bool noisy = false) {
    QScreen* screen = ScreenOfRatio(static_cast<double>(state.range(2)) / 100.0);
    if (screen == nullptr) {
        state.SkipWithError("no screen of that device pixel ratio");
        return nullptr;
    }
    return std::make_unique<Scene>(static_cast<int>(state.range(0)),
                                   static_cast<int>(state.range(1)), screen, historySeconds, noisy);
}

void BM_RedrawGraph(benchmark::State& state) {
    const auto scene = MakeScene(state);
    if (!scene) return;
    for (auto _ : state) scene->Graph().RedrawGraph(false);
}
BENCHMARK(BM_RedrawGraph)->Apply(Sizes);

// The picture alone, without putting it on the screen.
void BM_ComposeCurves(benchmark::State& state) {
    const auto scene = MakeScene(state);
    if (!scene) return;
    for (auto _ : state)
        benchmark::DoNotOptimize(scene->Graph().Graph()->Compose(false).constBits());
}
BENCHMARK(BM_ComposeCurves)->Apply(Sizes);

// For comparison: a redraw that lays out and draws the background anew, as
// after a resize.
void BM_RedrawGraphRebuild(benchmark::State& state) {
    const auto scene = MakeScene(state);
    if (!scene) return;
    for (auto _ : state) scene->Graph().RedrawGraph(true);
}
BENCHMARK(BM_RedrawGraphRebuild)->Apply(Sizes);

// The 1.4 window's graph at 30 minutes, live, 30 minutes connected: every
// new cycle of values draws the span again, from the per-column extremes of
// its 9,000 values a channel. The figure must stay within a frame (16 ms).
void BM_RedrawSpan30Minutes(benchmark::State& state) {
    const auto scene = MakeScene(state, 30 * 60, true);
    if (!scene) return;
    scene->Graph().SetSpan(3);
    // The new span's layout, once, as the user's "-" makes it.
    scene->Graph().RedrawGraph(true);
    for (auto _ : state) {
        scene->AppendCycle();
        scene->Graph().RedrawGraph(false);
    }
}
BENCHMARK(BM_RedrawSpan30Minutes)->Apply(Sizes);

// The live 24-second graph of the 1.4 window, which keeps its half hour
// of history besides: the same redraw as BM_RedrawGraph's.
void BM_RedrawGraphWithHistory(benchmark::State& state) {
    const auto scene = MakeScene(state, 30 * 60);
    if (!scene) return;
    for (auto _ : state) scene->Graph().RedrawGraph(false);
}
BENCHMARK(BM_RedrawGraphWithHistory)->Apply(Sizes);

}  // namespace
}  // namespace varnok

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
