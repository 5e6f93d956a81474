#include "graph/information_graph.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QtMath>
#include <array>
#include <cstdint>
#include <string>

#include "graph/plot_layout.h"
#include "tests/graph/test_application.h"

namespace varnok {
namespace {

// What the window's backing store holds where the view lies, in device
// pixels; null where the platform keeps its backing store at the logical
// size whatever the screen's ratio (the offscreen platform does), so that it
// cannot show the picture pixel for pixel.
QImage ShownOnSurface(QWidget& window, const QWidget& view) {
    const auto* surface = dynamic_cast<QImage*>(window.backingStore()->paintDevice());
    const qreal ratio = view.devicePixelRatioF();
    if (surface == nullptr || surface->size() != window.size() * ratio) return QImage();
    const QRect onSurface(view.geometry().topLeft() * ratio, view.geometry().size() * ratio);
    return surface->copy(onSurface).convertToFormat(QImage::Format_RGB32);
}

// Whether the view shows the picture: its pixels, as many as the view has
// (the picture may be a pixel larger, to cover a fractional size).
testing::AssertionResult ShowsPicture(QWidget& view, const QImage& picture) {
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.isNull() || shown.width() > picture.width() || shown.height() > picture.height() ||
        shown.width() < picture.width() - 1 || shown.height() < picture.height() - 1) {
        return testing::AssertionFailure()
               << "view " << shown.width() << " x " << shown.height() << ", picture "
               << picture.width() << " x " << picture.height();
    }
    if (shown != picture.copy(QRect(QPoint(), shown.size()))) {
        return testing::AssertionFailure() << "the view shows another picture";
    }
    return testing::AssertionSuccess();
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

class InformationGraphTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureApplication(); }

    // A 600 x 400 window with the graph on its right 400 x 400, set up and
    // holding one value.
    GraphView* ShowGraphOn(QWidget& window) {
        window.resize(600, 400);
        auto* view = new GraphView(&window);
        graph.AttachView(view);
        graph.SetUpGraph();
        graph.SetGraphArea(200, 0, 400, 400);
        graph.AppendSample(kGraphRack, 50.0);
        return view;
    }

    std::uint32_t now = 5000;
    InformationGraph graph{[this] { return now; }};
};

TEST_F(InformationGraphTest, SetUpGraphConfiguresTheSevenChannels) {
    graph.SetUpGraph();
    const CGraph* g = graph.Graph();
    ASSERT_NE(g, nullptr);

    struct Expected {
        std::u16string label;
        QColor colour;
        int group;
        double maxValue;
        int precision;
    };
    const Expected expected[] = {
        {{u'n', kLabelSubscript, u'1'}, QColor(0, 255, 0), 0, 3000.0, 0},
        {{u'n', kLabelSubscript, u'2'}, QColor(0, 128, 0), 0, 3000.0, 0},
        {u"h", QColor(0, 0, 255), 1, 100.0, 0},
        {{u'h', kLabelSubscript, u'\u0437'}, QColor(128, 128, 255), 1, 100.0, 0},
        {u"\u03a8", QColor(255, 0, 0), 2, 100.0, 0},
        {{u'V', kLabelSubscript, u'a'}, QColor(128, 128, 0), 4, 100.0, 0},
        {{u'P', kLabelSubscript, u'\u043a'}, QColor(255, 0, 255), 3, 2.0, 1},
    };
    ASSERT_EQ(g->channels.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const CGraphParam& c = g->channels[static_cast<std::size_t>(i)];
        EXPECT_EQ(std::u16string(c.Label()), expected[i].label);
        EXPECT_EQ(c.colour, expected[i].colour);
        EXPECT_EQ(c.pen.color(), expected[i].colour);
        EXPECT_EQ(c.brush.color(), QColor(Qt::black));
        EXPECT_EQ(c.axisGroup, expected[i].group);
        EXPECT_EQ(c.minValue, 0.0);
        EXPECT_EQ(c.maxValue, expected[i].maxValue);
        EXPECT_EQ(c.precision, expected[i].precision);
        EXPECT_TRUE(c.enabled && c.onAxis);
        EXPECT_EQ(c.style, kStyleLines | kStyleMarkers);
        EXPECT_EQ(c.count, 0);
        EXPECT_EQ(c.points, graph.History(i));
        EXPECT_EQ(c.breaks, nullptr);
        EXPECT_EQ(graph.History(i)[0].x, 24.0);
    }
    EXPECT_EQ(std::u16string(g->timeAxis.Label()), u"t, \u0441");
    EXPECT_TRUE(g->timeAxis.enabled && g->timeAxis.onAxis);
    EXPECT_EQ(g->timeAxis.maxValue, 24.0);
    EXPECT_EQ(g->timeAxis.precision, 0);
    EXPECT_EQ(g->xDivisions, 12);
    EXPECT_EQ(g->yDivisions, 10);
    EXPECT_EQ(g->margin, 20);
    EXPECT_EQ(g->markerSize, 4);
    EXPECT_EQ(graph.GraphArea(), QRect(0, 0, 400, 300));
}

TEST_F(InformationGraphTest, ValuesShiftLeftByTheirAgeAndTheNewestStaysAt24) {
    graph.SetUpGraph();
    graph.ResetChannelTimes();
    graph.AppendSample(kGraphEngineSpeed1, 800.0);
    EXPECT_EQ(graph.Count(kGraphEngineSpeed1), 1);
    now += 200;
    graph.AppendSample(kGraphEngineSpeed1, 820.0);
    const GraphPoint* points = graph.History(kGraphEngineSpeed1);
    EXPECT_EQ(graph.Count(kGraphEngineSpeed1), 2);
    EXPECT_DOUBLE_EQ(points[0].x, 24.0);
    EXPECT_DOUBLE_EQ(points[0].y, 820.0);
    EXPECT_DOUBLE_EQ(points[1].x, 23.8);
    EXPECT_DOUBLE_EQ(points[1].y, 800.0);

    // Another channel's value moves nothing of this one.
    now += 1000;
    graph.AppendSample(kGraphBoostPressure, 1.2);
    EXPECT_DOUBLE_EQ(points[1].x, 23.8);
    EXPECT_EQ(graph.Count(kGraphBoostPressure), 1);

    // Nor does a channel outside the graph.
    graph.AppendSample(-1, 5.0);
    graph.AppendSample(InformationGraph::kChannels, 5.0);
    EXPECT_EQ(graph.Count(kGraphEngineSpeed1), 2);

    // The next value of this channel ages its points by the 1.3 s since its last one.
    now += 300;
    graph.AppendSample(kGraphEngineSpeed1, 830.0);
    EXPECT_DOUBLE_EQ(points[1].x, 24.0 - 1.3);
    EXPECT_DOUBLE_EQ(points[2].x, 23.8 - 1.3);
}

TEST_F(InformationGraphTest, FullHistoryKeeps150ValuesAndDropsTheOldest) {
    graph.SetUpGraph();
    for (int i = 0; i < 151; ++i) {
        now += 200;
        graph.AppendSample(kGraphRack, i);
    }
    EXPECT_EQ(graph.Count(kGraphRack), 150);
    const GraphPoint* points = graph.History(kGraphRack);
    EXPECT_DOUBLE_EQ(points[0].y, 150.0);
    EXPECT_DOUBLE_EQ(points[149].y, 1.0);  // value 0 is gone
    EXPECT_NEAR(points[149].x, 24.0 - 149 * 0.2, 1e-9);
}

TEST_F(InformationGraphTest, AgesSurviveAWrapOfTheTickCount) {
    now = 0xFFFFFF9Cu;  // 100 ms before the count wraps
    graph.SetUpGraph();
    graph.ResetChannelTimes();
    graph.AppendSample(kGraphPedal, 10.0);
    now = 100;
    graph.AppendSample(kGraphPedal, 20.0);
    EXPECT_DOUBLE_EQ(graph.History(kGraphPedal)[1].x, 23.8);
}

TEST_F(InformationGraphTest, TimeDisconnectedDoesNotAppearAfterTheNextConnect) {
    graph.SetUpGraph();
    graph.ResetChannelTimes();
    graph.AppendSample(kGraphVehicleSpeed, 40.0);
    now += 60000;  // a minute disconnected, then a connect
    graph.ResetChannelTimes();
    now += 200;
    graph.AppendSample(kGraphVehicleSpeed, 42.0);
    EXPECT_DOUBLE_EQ(graph.History(kGraphVehicleSpeed)[1].x, 23.8);
    EXPECT_DOUBLE_EQ(graph.History(kGraphVehicleSpeed)[1].y, 40.0);
}

TEST_F(InformationGraphTest, NothingHappensBeforeSetUp) {
    GraphView view;
    graph.AttachView(&view);
    graph.SetGraphArea(10, 20, 300, 200);
    graph.AppendSample(kGraphEngineSpeed1, 800.0);
    graph.RedrawGraph(true);
    EXPECT_EQ(graph.Graph(), nullptr);
    EXPECT_EQ(graph.Count(kGraphEngineSpeed1), 0);
    EXPECT_EQ(view.geometry(), QRect(10, 20, 300, 200));
}

TEST_F(InformationGraphTest, FirstValueOfEveryChannelMarksThePlotsRightEdge) {
    graph.SetUpGraph();
    graph.SetGraphArea(0, 0, 470, 500);
    // Values at 10% to 70% of each range, so that the markers stand apart.
    const double values[] = {300.0, 600.0, 30.0, 40.0, 50.0, 60.0, 1.4};
    for (int channel = 0; channel < InformationGraph::kChannels; ++channel) {
        graph.AppendSample(channel, values[channel]);
    }
    graph.RedrawGraph(true);
    const CGraph& g = *graph.Graph();
    const QImage& picture = g.Picture();
    ASSERT_EQ(picture.size(), QSize(470, 500));
    const PlotRect plot{g.plotLeft, g.plotTop, g.plotRight, g.plotBottom};
    for (int channel = 0; channel < InformationGraph::kChannels; ++channel) {
        SCOPED_TRACE(channel);
        const CGraphParam& c = g.channels[static_cast<std::size_t>(channel)];
        const int y = PointY(plot, values[channel], c.minValue, c.maxValue);
        EXPECT_EQ(QColor(picture.pixel(g.plotRight - 2, y - 3)), c.colour);
        EXPECT_EQ(QColor(picture.pixel(g.plotRight - 1, y)), QColor(Qt::black));  // the fill
        EXPECT_NE(QColor(picture.pixel(g.plotRight, y - 3)), c.colour);
    }
}

TEST_F(InformationGraphTest, ViewCoversTheAreaAndRedrawRepaintsItAtOnce) {
    QWidget window;
    window.resize(800, 600);
    auto* view = new GraphView(&window);
    PaintCounter counter;
    view->installEventFilter(&counter);
    graph.AttachView(view);
    graph.SetUpGraph();
    graph.SetGraphArea(335, 50, 465, 520);
    EXPECT_EQ(view->geometry(), QRect(335, 50, 465, 520));
    window.show();
    QCoreApplication::processEvents();

    graph.RedrawGraph(true);
    const int paints = counter.paints;
    graph.AppendSample(kGraphEngineSpeed1, 1500.0);
    graph.RedrawGraph(false);
    EXPECT_EQ(counter.paints, paints + 1);  // without going back to the event loop
    EXPECT_TRUE(ShowsPicture(*view, graph.Graph()->Picture()));
    // The picture is made for the screen: as many pixels as the view has.
    const qreal ratio = view->devicePixelRatioF();
    EXPECT_EQ(graph.Graph()->Picture().devicePixelRatio(), ratio);
    // A redraw without rebuild repaints only the plot rectangle; what the
    // window shows is the whole new picture all the same.
    for (double value : {300.0, 2900.0, 1200.0}) {
        now += 200;
        graph.AppendSample(kGraphEngineSpeed1, value);
        graph.RedrawGraph(false);
    }
    if (const QImage surface = ShownOnSurface(window, *view); !surface.isNull()) {
        EXPECT_EQ(surface, graph.Graph()->Picture());
    } else {
        EXPECT_TRUE(ShowsPicture(*view, graph.Graph()->Picture()));
    }

    // A new area moves the view; the next rebuild lays the picture out for it.
    const int plotRight = graph.Graph()->plotRight;
    graph.SetGraphArea(435, 50, 365, 520);
    graph.RedrawGraph(true);
    EXPECT_EQ(view->geometry(), QRect(435, 50, 365, 520));
    EXPECT_EQ(graph.Graph()->Picture().size(), QSize(qCeil(365 * ratio), qCeil(520 * ratio)));
    EXPECT_EQ(graph.Graph()->plotRight, plotRight - 100);
}

// A window that redraws the graph from its own paint event, as the main
// window does while the Information view is current; the view is one of its
// children, painted after it in the same pass.
class PaintingWindow : public QWidget {
public:
    explicit PaintingWindow(InformationGraph& graph) : graph_(graph) {}

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        graph_.RedrawGraph(true, InformationGraph::Repaint::InThisPaint);
    }

public:
    int paints = 0;

private:
    InformationGraph& graph_;
};

// Qt reports a recursive or unsafe repaint as a warning; at a device pixel
// ratio other than 1 a paint inside a paint crashes.
void FailOnWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) ADD_FAILURE() << text.toStdString();
}

TEST_F(InformationGraphTest, RedrawFromTheWindowsPaintEventIsSafe) {
    PaintingWindow window(graph);
    GraphView* view = ShowGraphOn(window);

    const QtMessageHandler previous = qInstallMessageHandler(FailOnWarning);
    window.show();
    QCoreApplication::processEvents();
    window.repaint();
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);

    EXPECT_GE(window.paints, 1);
    EXPECT_TRUE(ShowsPicture(*view, graph.Graph()->Picture()));
    // What the window put on the screen is that picture too.
    if (const QImage surface = ShownOnSurface(window, *view); !surface.isNull()) {
        EXPECT_EQ(surface, graph.Graph()->Picture());
    }
}

// A window moved to a screen of another scale gets a picture made for that
// screen at its next redraw, laid out as before. Needs two screens of
// different ratios (the test's registration gives the offscreen platform two).
TEST_F(InformationGraphTest, PictureFollowsTheRatioOfTheWindowsScreen) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2 || screens[0]->devicePixelRatio() == screens[1]->devicePixelRatio()) {
        GTEST_SKIP() << "needs two screens of different device pixel ratios";
    }
    QWidget window;
    GraphView* view = ShowGraphOn(window);
    window.show();
    QCoreApplication::processEvents();
    graph.RedrawGraph(true);
    const auto plotEdges = [this] {
        const CGraph& g = *graph.Graph();
        return std::array{g.plotLeft, g.plotTop, g.plotRight, g.plotBottom};
    };
    const auto plot = plotEdges();

    for (QScreen* screen : {screens[1], screens[0]}) {
        SCOPED_TRACE(screen->name().toStdString());
        window.setScreen(screen);
        window.move(screen->geometry().topLeft() + QPoint(10, 10));
        QCoreApplication::processEvents();
        const qreal ratio = screen->devicePixelRatio();
        ASSERT_EQ(view->devicePixelRatioF(), ratio);
        graph.RedrawGraph(false);  // a new value: the picture is remade all the same
        const QImage& picture = graph.Graph()->Picture();
        EXPECT_EQ(picture.devicePixelRatio(), ratio);
        EXPECT_EQ(picture.size(), QSize(qCeil(400 * ratio), qCeil(400 * ratio)));
        EXPECT_EQ(plotEdges(), plot);
        EXPECT_TRUE(ShowsPicture(*view, picture));
    }
}

TEST_F(InformationGraphTest, ViewOutlivingTheGraphShowsNothingStale) {
    GraphView view;
    view.resize(100, 100);
    {
        InformationGraph other([] { return 0u; });
        other.AttachView(&view);
        other.SetUpGraph();
        other.SetGraphArea(0, 0, 100, 100);
        other.RedrawGraph(true);
    }
    // Painting after the graph is gone must not touch its picture.
    const QPixmap shown = view.grab();
    EXPECT_EQ(shown.deviceIndependentSize(), QSizeF(100, 100));
}

}  // namespace
}  // namespace varnok
