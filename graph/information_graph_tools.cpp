// InformationGraph's history and what looks at it: pausing, scrolling,
// spans, hidden channels, the cursor, and the chart drawn from the history.
#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "graph/graph_channels.h"
#include "graph/information_graph.h"
#include "graph/plot_layout.h"

namespace varnok {

namespace {

// The time axis captions SetSpan picks between by the span's minutes flag, each a zero-terminated
// UTF-16 array passed to SetLabel.
constexpr char16_t kLabelSeconds[] = {u't', u',', u' ', u'\u0441', 0};
constexpr char16_t kLabelMinutes[] = {u't', u',', u' ', u'\u043c', u'\u0438', u'\u043d', 0};
// The caption of a hidden channel.
const QColor kHiddenColour(160, 160, 160);

// A curve of lines only whose points lie at most a pixel column apart, as a
// long span's are: each column is one bar of the pen's width from the
// lowest to the highest point in it, joined to the column before, which is
// what its lines would cover, at a fraction of the cost of thousands of wide
// lines. Points further apart are joined by a line with the pen.
void DrawDenseCurve(QPainter& dc, const PlotRect& plot, const CGraphParam& channel,
                    const CGraphParam& time, const std::vector<GraphPoint>& points) {
    // Each bar is as wide as the channel's pen, at least 1 pixel so a zero-width pen still leaves
    // a mark.
    const int w = std::max(1, channel.pen.width());
    const QColor colour = channel.colour;
    // Columns up to a pen width outside the plot are still drawn, so a curve's bar or line meets
    // the plot's edge.
    const int firstColumn = plot.left - w;
    const int lastColumn = plot.right + w;
    // flush fills one bar centred on column x, from half a pen above low to half a pen below high;
    // with w = 3, low = 10 and high = 20 it fills x-1 to x+1 and rows 9 to 21.
    const auto flush = [&](int x, int low, int high) {
        if (x >= firstColumn && x <= lastColumn) {
            dc.fillRect(QRect(x - w / 2, low - w / 2, w, high - low + w), colour);
        }
    };
    dc.setPen(channel.pen);
    bool started = false;
    QPoint previous;
    int low = 0;
    int high = 0;
    // The points are walked in rising x: points in the same column widen that column's range, a
    // step of one column flushes the old bar and starts the new one from both ends of the step so
    // the two bars touch, and a wider gap gets a pen line.
    for (const GraphPoint& p : points) {
        const QPoint at(PointX(plot, p.x, time.minValue, time.maxValue),
                        PointY(plot, p.y, channel.minValue, channel.maxValue));
        if (!started) {
            low = high = at.y();
            started = true;
        } else if (at.x() == previous.x()) {
            low = std::min(low, at.y());
            high = std::max(high, at.y());
        } else if (at.x() == previous.x() + 1) {
            flush(previous.x(), low, high);
            low = std::min(previous.y(), at.y());
            high = std::max(previous.y(), at.y());
        } else {
            flush(previous.x(), low, high);
            // The line is skipped only when it lies wholly left or wholly right of the drawn
            // columns.
            if (at.x() >= firstColumn && previous.x() <= lastColumn) dc.drawLine(previous, at);
            low = high = at.y();
        }
        previous = at;
    }
    // The last column's bar is never flushed inside the loop.
    if (started) flush(previous.x(), low, high);
}

}  // namespace

// Calling this again keeps the recorded history but restarts its clock at the current tick.
void InformationGraph::EnableHistory() {
    if (!history_) history_ = std::make_unique<GraphHistory>(kChannels);
    historyStart_ = tickCount_();
}

// Without EnableHistory this does nothing. It resets the pause and the cursor, but the span and
// the hidden channels stay as they were.
void InformationGraph::StartHistory(std::int64_t originMs) {
    if (!history_) return;
    history_->Clear();
    historyStart_ = tickCount_();
    cycleTime_ = 0.0;
    originMs_ = originMs;
    paused_ = false;
    cursorShown_ = false;
    ToolsChanged();
}

// The unsigned difference stays right across a wrap of the tick count. With a start of 4294967040
// and a current tick of 256 it gives 512 ms, so 0.512 s.
double InformationGraph::HistoryNow() const {
    return static_cast<std::uint32_t>(tickCount_() - historyStart_) * 0.001;
}

void InformationGraph::SetUpToolGraph() {
    // The history's chart gets the same configuration as the design's, and its overlay runs
    // PaintOverCurves on it.
    toolGraph_ = std::make_unique<CGraph>(kChannels, 0, 0, 0, 0, 10, 10);
    ConfigureGraph(*toolGraph_);
    toolGraph_->overlay = [this](QPainter& dc) { PaintOverCurves(dc); };
    // Reapplying the mask greys the captions of channels hidden before this chart existed, and
    // clears its background.
    SetHiddenChannels(hidden_);
}

bool InformationGraph::ToolsInUse() const {
    // Until the history's chart exists, the design's chart is shown even while paused.
    return history_ && toolGraph_ && (paused_ || span_ != 0 || hidden_ != 0);
}

const CGraph* InformationGraph::ShownGraph() const {
    return ToolsInUse() ? toolGraph_.get() : graph_.get();
}

const QImage& InformationGraph::ShownPicture() const {
    // An empty image gives callers a reference to return when there is no chart yet.
    static const QImage none;
    const CGraph* shown = ShownGraph();
    return shown != nullptr ? shown->Picture() : none;
}

QRect InformationGraph::PlotRect() const {
    const CGraph* shown = ShownGraph();
    // The rectangle stays empty until the shown chart's background has been laid out.
    if (shown == nullptr || !shown->backgroundValid) return QRect();
    return QRect(shown->plotLeft, shown->plotTop, shown->plotRight - shown->plotLeft,
                 shown->plotBottom - shown->plotTop);
}

void InformationGraph::ToolsChanged() {
    toolsDirty_ = true;
    if (stateChanged) stateChanged();
}

// An empty history gives 0.
double InformationGraph::LatestEnd() const {
    return history_ && !history_->Empty() ? history_->Newest() : 0.0;
}

// The picture may end no earlier than one span after the oldest sample, capped at the newest. With
// oldest 10, newest 40 and a 24 s span the result is 34; with newest 20 it is 20.
double InformationGraph::EarliestEnd() const {
    if (!history_ || history_->Empty()) return 0.0;
    return std::min(history_->Newest(), history_->Oldest() + ShownSeconds());
}

double InformationGraph::ShownEnd() const {
    return paused_ ? pausedEnd_ : LatestEnd();
}

void InformationGraph::Pause() {
    if (!history_ || paused_) return;
    // The right edge freezes at the newest sample, while LatestEnd keeps growing as samples
    // arrive.
    pausedEnd_ = LatestEnd();
    paused_ = true;
    ToolsChanged();
}

void InformationGraph::GoLive() {
    if (!history_ || !paused_) return;
    paused_ = false;
    cursorShown_ = false;
    ToolsChanged();
}

void InformationGraph::ScrollTo(double end) {
    if (!history_) return;
    // Scrolling always pauses. The upper bound is kept at least the lower one, as std::clamp
    // requires. With a 24 s span, oldest 0, newest 100 and end 5, pausedEnd_ becomes 24.
    paused_ = true;
    pausedEnd_ = std::clamp(end, EarliestEnd(), std::max(EarliestEnd(), LatestEnd()));
    ToolsChanged();
}

void InformationGraph::ScrollBy(double seconds) {
    if (!history_) return;
    // On a live picture ShownEnd is the newest sample, so scrolling starts from there.
    ScrollTo(ShownEnd() + seconds);
}

void InformationGraph::SetSpan(int index) {
    // An index outside kGraphSpans changes nothing.
    if (!history_ || index < 0 || index >= static_cast<int>(kGraphSpans.size())) return;
    span_ = index;
    if (toolGraph_) {
        const GraphSpan& span = kGraphSpans[static_cast<std::size_t>(index)];
        CGraphParam& time = toolGraph_->timeAxis;
        time.SetLabel(span.minutes ? kLabelMinutes : kLabelSeconds);
        time.SetPrecision(span.precision);
        // The axis runs in the span's own units: its seconds times unitsPerSecond.
        time.maxValue = span.seconds * span.unitsPerSecond;
        toolGraph_->xDivisions = span.divisions;
        // The null background makes the next FillToolGraph lay the chart out again with the new
        // axis.
        toolGraph_->backgroundBitmap = QImage();  // laid out anew
    }
    // The earliest allowed end depends on the span, so a paused end is clamped again.
    if (paused_) ScrollTo(pausedEnd_);
    ToolsChanged();
}

void InformationGraph::SetHiddenChannels(unsigned mask) {
    if (!history_) return;
    // Bits beyond the seven channels are dropped, so 0x1FF becomes 0x7F.
    hidden_ = mask & ((1u << kChannels) - 1);
    if (toolGraph_) {
        for (int c = 0; c < kChannels; ++c) {
            const bool hidden = (hidden_ & (1u << c)) != 0;
            toolGraph_->channels[static_cast<std::size_t>(c)].SetColour(hidden ? kHiddenColour
                                                                               : ChannelColour(c));
        }
        toolGraph_->backgroundBitmap = QImage();
    }
    ToolsChanged();
}

unsigned InformationGraph::ShownMask() const {
    return ((1u << kChannels) - 1) & ~hidden_;
}

void InformationGraph::FillToolGraph() {
    // After a layout change the chart is first composed with no points, because DecimateSpan needs
    // the plot's width in columns.
    toolsDirty_ = false;
    CGraph& graph = *toolGraph_;
    // The columns come from the layout, which needs the background; the
    // first picture of a new size lays it out before the points are made.
    if (!graph.backgroundValid || graph.backgroundBitmap.isNull()) {
        for (CGraphParam& channel : graph.channels) channel.count = 0;
        graph.Compose(true);
    }
    const GraphSpan& span = kGraphSpans[static_cast<std::size_t>(span_)];
    const double end = ShownEnd();
    const int columns = std::max(1, graph.plotRight - graph.plotLeft);
    for (int c = 0; c < kChannels; ++c) {
        const auto index = static_cast<std::size_t>(c);
        CGraphParam& channel = graph.channels[index];
        std::vector<GraphPoint>& points = toolPoints_[index];
        // DecimateSpan fills points for the window from end minus the span to end, fitted to the
        // plot's columns.
        const bool decimated = DecimateSpan(*history_, c, end - span.seconds, end, columns,
                                            span.unitsPerSecond, points);
        // Every value with its marker, as the design draws them, at 24 s;
        // longer spans as dense curves (PaintOverCurves draws them).
        const bool design = span_ == 0 && !decimated;
        // channel.points refers into toolPoints_, so it stays valid only until the next fill
        // changes that vector.
        channel.style = kStyleLines | kStyleMarkers;
        channel.points = points.data();
        const bool hidden = (hidden_ & (1u << c)) != 0;
        // A channel drawn as a dense curve gets a count of 0, so the chart itself draws nothing
        // for it and PaintOverCurves draws it instead.
        channel.count = hidden || !design ? 0 : static_cast<int>(points.size());
        denseCurves_[index] = !hidden && !design;
    }
}

// With an origin, the wall time "HH:mm:ss.zzz" is cut to 8 characters, or to 10 for tenths, which
// truncates rather than rounds.
QString InformationGraph::TimeText(double t, bool tenths) const {
    if (originMs_ != 0) {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(originMs_ + std::llround(t * 1000.0));
        const QString text = when.toString(QStringLiteral("HH:mm:ss.zzz"));
        return tenths ? text.left(10) : text.left(8);
    }
    // Without a clock: minutes and seconds since the start.
    const auto tenthsCount = static_cast<long long>(std::floor(std::max(0.0, t) * 10.0));
    const long long seconds = tenthsCount / 10;
    QString text =
        QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (tenths) text += QStringLiteral(".%1").arg(tenthsCount % 10);
    return text;
}

QString InformationGraph::StatusText() const {
    // Live shows a single word; paused shows a word followed by the paused right edge's time.
    if (!paused_) return QStringLiteral("Сейчас");
    return QStringLiteral("Пауза ") + TimeText(pausedEnd_, false);
}

void InformationGraph::PaintOverCurves(QPainter& dc) {
    const CGraph& graph = *toolGraph_;
    const varnok::PlotRect plot{graph.plotLeft, graph.plotTop, graph.plotRight, graph.plotBottom};
    for (std::size_t c = 0; c < graph.channels.size(); ++c) {
        if (denseCurves_[c])
            DrawDenseCurve(dc, plot, graph.channels[c], graph.timeAxis, toolPoints_[c]);
    }
    const QString text = StatusText();
    dc.setFont(graph.font);
    const QFontMetrics metrics(graph.font);
    // The state's box sits at the plot's top right and is filled with the background so the curves
    // beneath do not show through. It is red while paused.
    const QRect box(graph.plotRight - metrics.horizontalAdvance(text) - 10, graph.plotTop + 2,
                    metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
    dc.fillRect(box, graph.background);
    dc.setPen(paused_ ? QColor(192, 0, 0) : QColor(Qt::black));
    dc.drawText(box, Qt::AlignCenter, text);
}

int InformationGraph::ChannelCaptionAt(int x, int y) const {
    const CGraph* shown = ShownGraph();
    if (shown == nullptr) return -1;
    for (std::size_t i = 0; i < shown->labelRects.size(); ++i) {
        // A little room around the small caption, for a finger on a touchpad.
        if (shown->labelRects[i].adjusted(-3, -3, 3, 3).contains(x, y)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The time is not limited to the shown span; PaintCursor simply draws nothing outside it.
void InformationGraph::SetCursorTime(double t) {
    if (!history_) return;
    cursorShown_ = true;
    cursorTime_ = t;
    if (stateChanged) stateChanged();
}

void InformationGraph::SetCursorAt(int x) {
    const QRect plot = PlotRect();
    if (!history_ || plot.isEmpty() || x < plot.left() || x >= plot.right()) {
        cursorShown_ = false;
        if (stateChanged) stateChanged();
        return;
    }
    const double end = ShownEnd();
    // x maps to the centre of its pixel column. With a 24 s span, a plot 480 wide and x at its
    // left edge, the time is end - 24 + 0.025.
    SetCursorTime(end - ShownSeconds() + ShownSeconds() * (x - plot.left() + 0.5) / plot.width());
}

void InformationGraph::StepCursor(int direction) {
    if (!history_ || history_->Empty()) return;
    // Pausing first fixes pausedEnd_, which the scrolling checks below compare against.
    Pause();
    double t = cursorShown_ ? cursorTime_ : ShownEnd();
    if (cursorShown_) {
        // From the value the cursor reads, which the mouse may have put a
        // little beside it.
        double nearest = -1.0;
        for (const Reading& r : CursorReadings()) {
            if (nearest < 0.0 || std::fabs(r.t - t) < std::fabs(nearest - t)) nearest = r.t;
        }
        if (nearest >= 0.0) t = nearest;
    }
    double next = t;
    if (!cursorShown_) {
        // The first step shows the cursor on the last value in the picture.
        if (!NextSampleTime(*history_, ShownMask(), t + 1e-9, -1, next)) return;
    } else if (!NextSampleTime(*history_, ShownMask(), t, direction, next)) {
        return;
    }
    cursorShown_ = true;
    cursorTime_ = next;
    // The picture follows the cursor out of its span.
    if (next > pausedEnd_) {
        ScrollTo(next);
    } else if (next < pausedEnd_ - ShownSeconds()) {
        ScrollTo(next + ShownSeconds());
    } else if (stateChanged) {
        stateChanged();
    }
}

std::vector<InformationGraph::Reading> InformationGraph::CursorReadings() const {
    std::vector<Reading> readings;
    if (!history_ || !cursorShown_) return readings;
    const QRect plot = PlotRect();
    // The reach is two columns of the shown span, but never under half a second. A 1800 s span on
    // 600 columns gives 6 s; 24 s on 480 columns gives 0.5 s.
    const double perColumn = ShownSeconds() / std::max(1, plot.width());
    const double reach = std::max(0.5, 2.0 * perColumn);
    for (int c = 0; c < kChannels; ++c) {
        if ((hidden_ & (1u << c)) != 0) continue;
        std::size_t i = 0;
        if (SampleNear(*history_, c, cursorTime_, reach, i)) {
            const HistorySample& s = history_->At(c, i);
            readings.push_back(Reading{c, s.t, s.value});
        }
    }
    return readings;
}

void InformationGraph::PaintCursor(QPainter& painter) {
    CGraph* shown = ToolsInUse() ? toolGraph_.get() : graph_.get();
    const QRect plot = PlotRect();
    if (!cursorShown_ || shown == nullptr || plot.isEmpty()) return;
    const double from = ShownEnd() - ShownSeconds();
    // offset is the cursor's fraction across the span, and outside 0 to 1 nothing is drawn.
    const double offset = (cursorTime_ - from) / ShownSeconds();
    if (offset < 0.0 || offset > 1.0) return;
    const int x = plot.left() + static_cast<int>(plot.width() * offset);
    painter.save();
    // The clip keeps the line and the box inside the plot.
    painter.setClipRect(plot);
    painter.setPen(QPen(QColor(64, 64, 64), 1, Qt::DashLine));
    painter.drawLine(x, plot.top(), x, plot.bottom());

    // The time, then every shown channel's caption and value, each in its
    // colour, beside the line: right of it, or left near the right edge.
    const QFont& font = shown->font;
    painter.setFont(font);
    const QFontMetrics metrics(font);
    std::vector<std::pair<QColor, QString>> lines;
    std::vector<int> channelOfLine;
    lines.emplace_back(Qt::black, TimeText(cursorTime_, true));
    channelOfLine.push_back(-1);
    for (const Reading& r : CursorReadings()) {
        const CGraphParam& channel = shown->channels[static_cast<std::size_t>(r.channel)];
        lines.emplace_back(
            ChannelColour(r.channel),
            QStringLiteral(" ") + QString::number(r.value, 'f', channel.precision + 2));
        channelOfLine.push_back(r.channel);
    }
    int widest = 0;
    QPainter& dc = painter;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int w = metrics.horizontalAdvance(lines[i].second);
        if (channelOfLine[i] >= 0) {
            // The width DrawRichText returns is added to the line's width, so the box also fits
            // the caption that the drawing pass later places before the value.
            w += shown->DrawRichText(
                dc, 0, 0, shown->channels[static_cast<std::size_t>(channelOfLine[i])].Label(), font,
                false);
        }
        widest = std::max(widest, w);
    }
    const int lineHeight = metrics.height();
    const int boxWidth = widest + 8;
    // The box goes right of the line unless it would pass the plot's right edge. With x = 500, a
    // width of 120 and a right edge of 600, it starts at 374.
    const int boxLeft = x + 6 + boxWidth < plot.right() ? x + 6 : x - 6 - boxWidth;
    const int boxTop = plot.top() + lineHeight + 8;  // below the state's text
    painter.fillRect(
        QRect(boxLeft, boxTop, boxWidth, static_cast<int>(lines.size()) * lineHeight + 4),
        shown->background);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int y = boxTop + 2 + static_cast<int>(i) * lineHeight;
        int left = boxLeft + 4;
        painter.setPen(lines[i].first);
        if (channelOfLine[i] >= 0) {
            left += shown->DrawRichText(
                dc, left, y, shown->channels[static_cast<std::size_t>(channelOfLine[i])].Label(),
                font, true);
        }
        painter.drawText(QPoint(left, y + metrics.ascent()), lines[i].second);
    }
    painter.restore();
}

}  // namespace varnok
