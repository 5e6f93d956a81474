// The Information view graph's history at work: pausing, spans, hidden
// channels, the cursor and the keys, on real widgets offscreen.
#include "graph/graph_tools.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include "graph/information_graph.h"
#include "graph/plot_layout.h"
#include "tests/graph/pixels.h"
#include "tests/graph/test_application.h"

namespace varnok {
namespace {

// The colour the tests count to find channel n1's trace in a picture; nothing else the scene draws
// is expected to use it.
const QRgb kN1Green = qRgb(0, 255, 0);

using test::CountColour;

// A rectangle of logical pixels in the pixels of a picture made at a
// screen's scale.
QRect InPixels(const QImage& picture, const QRect& logical) {
    // Scales by the picture's device pixel ratio and aligns outwards, so no partly covered pixel
    // is lost: at ratio 1.5, logical (10, 10, 3, 3) becomes (15, 15, 4.5, 4.5) and then (15, 15,
    // 5, 5).
    const qreal r = picture.devicePixelRatio();
    return QRectF(logical.x() * r, logical.y() * r, logical.width() * r, logical.height() * r)
        .toAlignedRect();
}

// A window with an edit box and, right of it, the graph with its history
// and tools; the clock is the test's.
class Scene {
public:
    // The graph reads `now` through this lambda, so time moves only when a test changes it. With
    // `withTools` false the scene has no history and `tools` stays null, so only the default scene
    // may use `tools`.
    explicit Scene(bool withTools = true) : graph([this] { return now; }) {
        window.resize(760, 460);
        edit = new QLineEdit(&window);
        edit->setGeometry(10, 10, 120, 24);
        view = new GraphView(&window);
        if (withTools) graph.EnableHistory();
        graph.AttachView(view);
        graph.SetUpGraph();
        // The graph starts at x 150, right of the edit box, which ends at 130. It is 600 x 440
        // inside the 760 x 460 window.
        graph.SetGraphArea(150, 0, 600, 440);
        if (withTools) {
            // The history starts at time 0 after the area is set, and the tools are made over the
            // graph and view that already exist.
            graph.StartHistory(0);
            tools = std::make_unique<GraphTools>(graph, view);
        }
        window.show();
        // A full rebuild once the window is shown, so the first picture is laid out for the real
        // screen.
        graph.RedrawGraph(true);
    }

    // Every channel's value, five times a second, for `seconds`: a slow
    // wave, and n1 at `spikeAt` seconds from now (if not negative) 2900
    // for one value.
    void Feed(double seconds, double spikeAt = -1.0) {
        // One range per channel, in channel order; each value stays within 20% to 40% of its
        // channel's range.
        const double ranges[] = {3000.0, 3000.0, 100.0, 100.0, 100.0, 100.0, 2.0};
        // Five values a second: 40 s gives 200 steps, and `spikeAt` 2.0 gives step 10.
        const int steps = static_cast<int>(std::lround(seconds * 5));
        const int spikeStep = spikeAt < 0 ? -1 : static_cast<int>(std::lround(spikeAt * 5));
        for (int i = 0; i < steps; ++i) {
            // Each step moves the clock 200 ms before any channel gets its value, so all seven
            // values of a step share one time.
            now += 200;
            ++sample;
            for (int c = 0; c < InformationGraph::kChannels; ++c) {
                // A different period per channel, so the traces do not coincide; for n1 the wave
                // stays between 600 and 1200.
                double value = ranges[c] * (0.3 + 0.1 * std::sin(sample / (20.0 + c)));
                if (c == 0 && i == spikeStep) value = 2900.0;
                graph.AppendSample(c, value);
            }
        }
        // One redraw without rebuild for the whole batch, not one per value.
        graph.RedrawGraph(false);
    }

    // Converted to one format so that pictures compare pixel by pixel.
    QImage Picture() const { return graph.ShownPicture().convertToFormat(QImage::Format_RGB32); }

    std::uint32_t now = 1000;
    long sample = 0;
    QWidget window;
    QLineEdit* edit;
    GraphView* view;
    InformationGraph graph;
    std::unique_ptr<GraphTools> tools;
};

class GraphToolsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureApplication(); }
};

// `design` has no history and no tools. Its picture is the reference the tooled scene must match
// whenever it is live.
TEST_F(GraphToolsTest, PictureIsTheDesignsUntilAToolIsUsedAndAgainWhenLive) {
    Scene design(false);
    Scene scene;
    design.Feed(40.0);
    scene.Feed(40.0);
    EXPECT_EQ(scene.Picture(), design.Picture());
    EXPECT_FALSE(scene.tools->ScrollBar()->isVisible());
    // The cursor lies over the picture, not in it.
    scene.graph.SetCursorAt(400);
    scene.graph.RedrawGraph(false);
    EXPECT_TRUE(scene.graph.CursorShown());
    EXPECT_EQ(scene.Picture(), design.Picture());

    scene.tools->TogglePause();
    EXPECT_TRUE(scene.graph.Paused());
    // Pausing changes the picture, unlike the cursor, and shows the scroll bar.
    EXPECT_NE(scene.Picture(), design.Picture()) << "the paused state is written on it";
    EXPECT_TRUE(scene.tools->ScrollBar()->isVisible());
    scene.tools->TogglePause();
    // After resuming, one more second fed to both scenes brings them back to identical pictures.
    design.Feed(1.0);
    scene.Feed(1.0);
    EXPECT_EQ(scene.Picture(), design.Picture());
}

TEST_F(GraphToolsTest, PausedPictureStaysAndEqualsAFreshPictureOfTheSameSpan) {
    Scene scene;
    scene.Feed(6 * 60.0);
    // Span index 2, five minutes, out of six recorded.
    scene.tools->ChooseSpan(2);  // 5 min
    scene.tools->TogglePause();
    scene.graph.ScrollBy(-70.0);
    scene.graph.RedrawGraph(false);
    const QImage paused = scene.Picture();
    // The history goes on filling behind the paused picture.
    scene.Feed(60.0);
    EXPECT_EQ(scene.Picture(), paused);
    // 360 s plus 60 s of values at 0.2 s each from time 0 put the newest value at about 420 s,
    // although the paused picture still shows the older end.
    EXPECT_NEAR(scene.graph.LatestEnd(), 7 * 60.0, 0.5);

    Scene fresh;
    fresh.Feed(7 * 60.0);
    fresh.graph.SetSpan(2);
    // The fresh scene is given the same span and end as the paused one, so both must draw the same
    // window of time.
    fresh.graph.ScrollTo(scene.graph.ShownEnd());
    fresh.graph.RedrawGraph(true);
    EXPECT_EQ(fresh.Picture(), paused);
    EXPECT_EQ(fresh.graph.StatusText(), scene.graph.StatusText());
}

TEST_F(GraphToolsTest, OneValueSpikeStaysVisibleAtEverySpan) {
    Scene scene;
    // 1850 s of values, then 10 s more in which the spike falls on step 10 of 50.
    scene.Feed(31 * 60.0 - 10.0);
    scene.Feed(10.0, 2.0);  // n1 at 2900 for one value, 8 s before the newest
    for (int span = 0; span < static_cast<int>(kGraphSpans.size()); ++span) {
        for (bool paused : {false, true}) {
            SCOPED_TRACE(testing::Message() << "span " << span << " paused " << paused);
            scene.tools->ChooseSpan(span);
            // Toggles only when the state differs, because `TogglePause` flips it.
            if (paused != scene.graph.Paused()) scene.tools->TogglePause();
            scene.graph.RedrawGraph(true);
            const QImage picture = scene.Picture();
            const QRect plot = scene.graph.PlotRect();
            const PlotRect p{plot.left(), plot.top(), plot.left() + plot.width(),
                             plot.top() + plot.height()};
            // Everything else of n1 stays below a third of its axis.
            const int above = PointY(p, 2000.0, 0.0, 3000.0);
            EXPECT_GT(CountColour(picture,
                                  InPixels(picture, QRect(plot.left(), plot.top(), plot.width(),
                                                          above - plot.top())),
                                  kN1Green),
                      0);
        }
    }
}

TEST_F(GraphToolsTest, CursorReadsTheValuesOfTheSampleUnderIt) {
    Scene scene;
    scene.Feed(120.0);
    for (int span : {0, 1}) {
        SCOPED_TRACE(span);
        scene.graph.SetSpan(span);
        scene.graph.Pause();
        scene.graph.ScrollTo(100.0);
        scene.graph.RedrawGraph(true);
        const QRect plot = scene.graph.PlotRect();
        const GraphHistory& history = *scene.graph.Recorded();
        // A value well inside the picture, and the pixel column it is drawn in.
        const std::size_t k = history.LowerBound(0, 90.0) + 1;
        const HistorySample& sample = history.At(0, k);
        const double from = scene.graph.ShownEnd() - scene.graph.ShownSeconds();
        // The sample's share of the shown seconds: with 60 s ending at 100, a sample at 90 s lies
        // 50/60 of the width from the left.
        const int x = plot.left() + static_cast<int>(plot.width() * (sample.t - from) /
                                                     scene.graph.ShownSeconds());
        QTest::mouseMove(scene.view, QPoint(x, plot.center().y()));
        ASSERT_TRUE(scene.graph.CursorShown());
        const auto readings = scene.graph.CursorReadings();
        ASSERT_EQ(readings.size(), 7u);
        for (const auto& r : readings) {
            // Every channel gets one value per step, so index `k` holds the same time in each
            // channel.
            EXPECT_EQ(r.t, sample.t) << r.channel;
            EXPECT_EQ(r.value, history.At(r.channel, k).value) << r.channel;
        }
        // The next value to the right is the next sample.
        QTest::keyClick(scene.view, Qt::Key_Right);
        EXPECT_EQ(scene.graph.CursorTime(), history.At(0, k + 1).t);
        EXPECT_EQ(scene.graph.CursorReadings().at(0).value, history.At(0, k + 1).value);
    }
    // A hidden channel is not read.
    scene.tools->ToggleChannel(3);
    // Hiding channel 3 leaves six readings.
    EXPECT_EQ(scene.graph.CursorReadings().size(), 6u);
}

TEST_F(GraphToolsTest, ClickOnACaptionHidesAndShowsItsChannel) {
    Scene scene;
    scene.Feed(30.0);
    unsigned stored = 0;
    QObject::connect(scene.tools.get(), &GraphTools::HiddenChannelsChanged,
                     [&stored](unsigned mask) { stored = mask; });
    // Caption 0 belongs to n1.
    const QRect caption = scene.graph.ShownGraph()->labelRects.at(0);
    ASSERT_FALSE(caption.isEmpty());
    QTest::mouseClick(scene.view, Qt::LeftButton, {}, caption.center());
    // Bit 0 of the mask is channel 0, and the signal carries the same mask.
    EXPECT_EQ(scene.graph.HiddenChannels(), 1u);
    EXPECT_EQ(stored, 1u);
    EXPECT_FALSE(scene.graph.Paused()) << "a caption's click does not pause";
    const QRect plot = InPixels(scene.Picture(), scene.graph.PlotRect());
    EXPECT_EQ(CountColour(scene.Picture(), plot, kN1Green), 0);
    QTest::mouseClick(scene.view, Qt::LeftButton, {}, caption.center());
    EXPECT_EQ(scene.graph.HiddenChannels(), 0u);
    EXPECT_GT(CountColour(scene.Picture(), plot, kN1Green), 0);
}

TEST_F(GraphToolsTest, StartingTheHistoryForgetsItAndGoesLive) {
    Scene scene;
    scene.Feed(60.0);
    scene.tools->TogglePause();
    // A disconnect leaves it alone: values simply stop coming.
    scene.now += 600000;
    // 60 s at five values a second gives 300 values.
    EXPECT_EQ(scene.graph.Recorded()->Size(0), 300u);
    scene.graph.StartHistory(0);
    EXPECT_TRUE(scene.graph.Recorded()->Empty());
    EXPECT_FALSE(scene.graph.Paused());
    scene.Feed(1.0);
    // The first value after the restart comes one 200 ms step after time 0.
    EXPECT_NEAR(scene.graph.Recorded()->Oldest(), 0.2, 1e-9) << "times count from the start";
}

TEST_F(GraphToolsTest, EverythingWorksFromTheKeyboardAndOnlyWithTheGraphFocused) {
    Scene scene;
    scene.Feed(400.0);
    scene.window.activateWindow();
    // Keys reach the focused widget only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scene.window));
    scene.edit->setFocus();
    QTest::keyClick(scene.edit, Qt::Key_Space);
    EXPECT_FALSE(scene.graph.Paused()) << "the edit box keeps its keys";
    EXPECT_EQ(scene.edit->text(), " ");

    // True when the top left 6 x 6 logical pixels of the view hold any black.
    const auto framed = [&scene] {
        // The focus frame's dots along the view's top left corner.
        const QImage shown = scene.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return CountColour(shown, InPixels(shown, QRect(0, 0, 6, 6)), qRgb(0, 0, 0)) > 0;
    };
    EXPECT_FALSE(framed());
    // Tab moves the focus from the edit box to the view.
    QTest::keyClick(scene.edit, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), scene.view);
    EXPECT_TRUE(framed()) << "the focus shows";
    EXPECT_EQ(scene.view->accessibleName(), "График");
    EXPECT_FALSE(scene.tools->ScrollBar()->accessibleName().isEmpty());

    QTest::keyClick(scene.view, Qt::Key_Minus);
    QTest::keyClick(scene.view, Qt::Key_Minus);
    // Each Minus steps the span index up by one and Plus steps it down.
    EXPECT_EQ(scene.graph.Span(), 2);
    QTest::keyClick(scene.view, Qt::Key_Plus);
    EXPECT_EQ(scene.graph.Span(), 1);
    QTest::keyClick(scene.view, Qt::Key_Space);
    EXPECT_TRUE(scene.graph.Paused());
    EXPECT_TRUE(scene.view->accessibleDescription().startsWith("Пауза"));
    const double end = scene.graph.ShownEnd();
    QTest::keyClick(scene.view, Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(scene.graph.ShownEnd(), end - 60.0);
    // The scroll bar counts tenths of seconds: an end of 400 s moved back 60 s gives 3400.
    EXPECT_EQ(scene.tools->ScrollBar()->value(), static_cast<int>(std::lround((end - 60.0) * 10)));
    QTest::keyClick(scene.view, Qt::Key_Left);
    EXPECT_TRUE(scene.graph.CursorShown());
    QTest::keyClick(scene.view, Qt::Key_Home);
    // Home scrolls to the earliest end the history allows; End returns to live.
    EXPECT_DOUBLE_EQ(scene.graph.ShownEnd(), scene.graph.EarliestEnd());
    QTest::keyClick(scene.view, Qt::Key_End);
    EXPECT_FALSE(scene.graph.Paused());

    // The context menu from the keyboard, its items named.
    QTest::keyClick(scene.view, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(scene.tools->Menu()->isVisible());
    for (QAction* item : scene.tools->Menu()->actions()) {
        EXPECT_TRUE(item->isSeparator() || !item->text().isEmpty());
    }
    // Closed so that the open menu does not remain after the test.
    scene.tools->Menu()->hide();
}

}  // namespace
}  // namespace varnok
