// The Information view's trend graph: seven engine values over the last 24
// seconds, each with a history of its last values and their ages (150 in
// the 1.4 window, 50 in the 1.3 window).
//
// The owner (the main window) calls, on the GUI thread only:
// - SetUpGraph once when the window is first shown, before the first
//   SetGraphArea of the real layout;
// - SetGraphArea whenever the layout changes (the graph area in the
//   coordinates of the view's parent widget), then RedrawGraph(true);
// - AppendSample for every fresh value of a channel, then RedrawGraph(false)
//   when the Information view is current; or, where the values come in
//   complete cycles of all seven channels, AppendCycle once per cycle;
// - ResetChannelTimes at every successful connect, so that the first value
//   after a connect shifts the old points by the time since the connect and
//   the time spent disconnected does not appear on the graph;
// - RedrawGraph(true, Repaint::InThisPaint) from the window's paint event
//   while the Information view is current.
// The view is a child widget of the window and stands over whatever lies in
// the graph area, so the window hides it while another view is current (with
// Panel1 and Splitter1) and shows it again for the Information view.
// Before SetUpGraph there is no graph: SetGraphArea only places the view, and
// AppendSample and RedrawGraph do nothing (values arrive only while connected,
// which is after the window has been shown).
//
// The graph knows nothing of the control unit: the caller passes each value
// already scaled as the channel shows it.
//
// Beyond that, a window may keep a history (EnableHistory): the last half
// hour of every channel (graph_history.h), from StartHistory on, which a
// user can pause and look back over, at spans of 24 s, 1 min, 5 min and
// 30 min, with channels hidden and a cursor that reads the values at a
// time (information_graph_tools.cpp; the keys and the mouse are
// graph_tools.h's). Until one of these is used the picture is the one
// described above, drawn from the 150-point histories; once the graph is
// paused, shows another span or hides a channel, it is drawn from the
// history by a second chart of the same look, its state written on it.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "graph/graph.h"
#include "graph/graph_history.h"
#include "graph/graph_point.h"
#include "graph/graph_view.h"
#include "graph/span_decimation.h"

namespace varnok {

// The channels, in the order of the graph's axes.
enum GraphChannel : int {
    kGraphEngineSpeed1 = 0,   // n1, rpm
    kGraphEngineSpeed2 = 1,   // n2, rpm
    kGraphRack = 2,           // h, rack position, %
    kGraphRackSetpoint = 3,   // hз, rack position setpoint, %
    kGraphPedal = 4,          // Ψ, accelerator pedal position, %
    kGraphVehicleSpeed = 5,   // Va, vehicle speed, km/h
    kGraphBoostPressure = 6,  // Pк, boost pressure
};

class InformationGraph {
public:
    static constexpr int kChannels = 7;
    // The 1.4 window's history length, and the longest a history can be.
    static constexpr int kHistoryLength = 150;
    static constexpr double kNewestX =
        24.0;  // x of the newest point: the right end of the time axis

    // Milliseconds of a steady clock as an unsigned 32-bit count that may wrap.
    using TickSource = std::function<std::uint32_t()>;

    // `historyLength` points per channel, 1 to kHistoryLength. Before any
    // value has arrived, point i of every history lies at
    // 24 - i * 24 / historyLength seconds.
    explicit InformationGraph(TickSource tickCount, int historyLength = kHistoryLength);
    ~InformationGraph();
    InformationGraph(const InformationGraph&) = delete;
    InformationGraph& operator=(const InformationGraph&) = delete;

    // Shows the graph in view and keeps view exactly over the graph area. The
    // view belongs to its Qt parent; it may be destroyed first.
    void AttachView(GraphView* view);

    // Creates and configures the graph: the seven channels, the time axis
    // "t, с" from 0 to 24 s in 12 divisions, a margin of 20 and the area
    // (0, 0, 400, 300) until SetGraphArea. Channel counts start at 0.
    void SetUpGraph();

    // The graph area: where the picture goes and how big it is. Takes effect
    // in the picture at the next RedrawGraph(true).
    void SetGraphArea(int left, int top, int width, int height);
    QRect GraphArea() const { return area_; }

    // Adds the newest value of a channel (0 to 6; others are ignored): the
    // older points move one place back and left by the time since the
    // channel's previous value, the oldest of a full history falls off.
    // Draws nothing.
    void AppendSample(int channel, double value);
    // Every channel takes its newest value together (`values` in channel
    // order), the older points moving back and left by `elapsedSeconds`,
    // the time since the previous cycle as the caller counts it. Draws
    // nothing, and leaves the channels' last-update times alone.
    void AppendCycle(const std::array<double, kChannels>& values, double elapsedSeconds);
    int HistoryLength() const { return historyLength_; }

    // Every channel's last-update time becomes now.
    void ResetChannelTimes();
    // Every channel's history becomes empty (a recording's playback moved to
    // another place); the channels' last-update times become now. Draws
    // nothing.
    void ClearHistories();

    // How the view shows a new picture.
    enum class Repaint {
        // Painted before RedrawGraph returns.
        Now,
        // Called from the paint event of a widget the view lies on: Qt paints
        // the view in the same pass, after its parent. A synchronous paint of
        // the view from there would be a paint inside a paint, which Qt does
        // not survive at a device pixel ratio other than 1.
        InThisPaint,
    };

    // Composes the picture (the background laid out anew when rebuild is set,
    // otherwise only the curves over the cached background) at the view's
    // device pixel ratio, and has the view show it. A new ratio (the window
    // moved to another screen) lays the picture out anew.
    void RedrawGraph(bool rebuild, Repaint repaint = Repaint::Now);

    // --- The history and what looks at it ---

    // Keeps a history from now on; before SetUpGraph. Without it the graph
    // is the design's alone and every call below does nothing.
    void EnableHistory();
    bool HistoryEnabled() const { return history_ != nullptr; }
    // The history, or null without one.
    const GraphHistory* Recorded() const { return history_.get(); }
    // Forgets the history (a connect): its time starts at 0 now, which is
    // `originMs` of the wall clock (milliseconds since the epoch; 0 for
    // none: times are then shown as the time since the start). The graph
    // goes back to live.
    void StartHistory(std::int64_t originMs);
    // The wall clock's millisecond at the history's time 0 (a recording's
    // playback moves it), or 0 for none.
    void SetTimeOrigin(std::int64_t originMs) { originMs_ = originMs; }
    std::int64_t TimeOrigin() const { return originMs_; }
    // The history's time now, in seconds.
    double HistoryNow() const;

    // Pausing: the picture stays at the span it shows while the history
    // goes on filling. Live again shows the newest values.
    void Pause();
    void GoLive();
    bool Paused() const { return paused_; }
    // Moves the paused picture by `seconds` (pausing a live one first),
    // or to end at `end`; held where the history has values.
    void ScrollBy(double seconds);
    void ScrollTo(double end);
    // The span, an index into kGraphSpans; 0 is the design's 24 s.
    void SetSpan(int index);
    int Span() const { return span_; }
    // Hidden channels, one bit each: their curves are not drawn and their
    // captions are grey; their axes stay, so a click shows them again.
    void SetHiddenChannels(unsigned mask);
    unsigned HiddenChannels() const { return hidden_; }
    // The time at the picture's right edge and its span, in history seconds.
    double ShownEnd() const;
    double ShownSeconds() const { return kGraphSpans[static_cast<std::size_t>(span_)].seconds; }
    // The earliest and the latest right edge the picture can have.
    double EarliestEnd() const;
    double LatestEnd() const;
    // The picture is not the design's: paused, at another span, or with
    // hidden channels.
    bool ToolsInUse() const;

    // The cursor: a time the window marks with a line and the values
    // there. SetCursorAt takes an x of the view (logical pixels); a point
    // outside the plot hides the cursor. StepCursor moves it to the next
    // sample of a shown channel after (direction > 0) or before it,
    // pausing first and moving the picture along when it leaves the span.
    void SetCursorAt(int x);
    void SetCursorTime(double t);
    void HideCursor() { cursorShown_ = false; }
    void StepCursor(int direction);
    bool CursorShown() const { return cursorShown_; }
    double CursorTime() const { return cursorTime_; }
    // What the cursor reads: for every shown channel, its sample nearest
    // to the cursor (within two of the picture's columns, or half a
    // second), or nothing.
    struct Reading {
        int channel;
        double t;
        double value;
    };
    std::vector<Reading> CursorReadings() const;
    // Draws the cursor over the view's picture (GraphView's overlay).
    void PaintCursor(QPainter& painter);

    // The state written on the picture: "Сейчас" or "Пауза" and the time.
    QString StatusText() const;
    // A time of the history as the graph writes it: the wall clock's time
    // (to the tenth of a second with `tenths`), or the time since the start.
    QString TimeText(double t, bool tenths) const;
    // The channel whose caption lies at (x, y) of the view, or -1.
    int ChannelCaptionAt(int x, int y) const;
    // The plot rectangle of the picture shown, in the view's logical pixels.
    QRect PlotRect() const;

    // The chart shown: the design's, or the one drawn from the history.
    const CGraph* ShownGraph() const;
    // The picture shown, as the view shows it.
    const QImage& ShownPicture() const;

    // Called after every redraw, and after every change of the state
    // above (graph_tools.h keeps its scroll bar and texts with it).
    std::function<void()> stateChanged;

    // The graph after SetUpGraph, else null.
    CGraph* Graph() { return graph_.get(); }
    const CGraph* Graph() const { return graph_.get(); }
    // Points of a channel's history, newest first; Count of them are valid.
    const GraphPoint* History(int channel) const;
    int Count(int channel) const;

private:
    // Puts the view exactly over the graph area.
    void PlaceView();
    // The history's chart: the design's look, its time axis for the span,
    // its points from the history (information_graph_tools.cpp).
    void SetUpToolGraph();
    void FillToolGraph();
    // Draws the dense curves and the state over the history's chart.
    void PaintOverCurves(QPainter& dc);
    void ToolsChanged();
    unsigned ShownMask() const;
    // The history's time of a sample arriving now.
    double SampleTime();
    // One new point for channel `index` (valid, graph set up).
    void Shift(std::size_t index, double value, double elapsedSeconds);

    TickSource tickCount_;
    int historyLength_;
    std::array<std::array<GraphPoint, kHistoryLength>, kChannels> histories_{};
    std::array<std::uint32_t, kChannels>
        lastUpdate_{};  // tick count of each channel's latest value
    std::unique_ptr<CGraph> graph_;
    QPointer<GraphView> view_;
    QRect area_;

    std::unique_ptr<GraphHistory> history_;
    std::unique_ptr<CGraph> toolGraph_;
    std::array<std::vector<GraphPoint>, kChannels> toolPoints_;
    // Channels the history's chart draws as dense curves, over its own.
    std::array<bool, kChannels> denseCurves_{};
    std::uint32_t historyStart_ = 0;  // tick count at the history's time 0
    double cycleTime_ = 0.0;          // history time of the last AppendCycle
    std::int64_t originMs_ = 0;
    bool paused_ = false;
    double pausedEnd_ = 0.0;
    int span_ = 0;
    unsigned hidden_ = 0;
    bool cursorShown_ = false;
    double cursorTime_ = 0.0;
    // The chart shown at the last redraw was the history's.
    bool showedTools_ = false;
    // The history's chart must be drawn again although no new value came.
    bool toolsDirty_ = true;
};

}  // namespace varnok
