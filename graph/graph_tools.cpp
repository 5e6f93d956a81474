/*
 * Turns the view's keys, wheel, mouse, scroll bar and context menu into calls on InformationGraph,
 * then redraws. The constructor hooks the view through an event filter and its overlay, and the
 * graph through stateChanged. The graph runs that callback after each redraw, so Update keeps the
 * scroll bar and the accessible description in line. UpdateMenu refreshes the menu's items just
 * before it shows.
 */
#include "graph/graph_tools.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <cmath>

#include "graph/graph_view.h"
#include "graph/information_graph.h"

namespace varnok {

namespace {

// The scroll bar counts tenths of a second.
constexpr double kScrollUnits = 10.0;
constexpr int kScrollBarHeight = 16;

// Indexed by the graph's span index, Span(), for the menu and the accessible description.
const char* const kSpanCaptions[] = {"24 с", "1 мин", "5 мин", "30 мин"};

// A channel's caption as plain text: its control codes left out.
QString PlainLabel(std::u16string_view label) {
    // Keeps only characters above kLabelNormal, so the subscript and superscript switches are left
    // out of menu texts.
    QString text;
    for (char16_t c : label) {
        if (c > kLabelNormal) text += QChar(c);
    }
    return text;
}

}  // namespace

GraphTools::GraphTools(InformationGraph& informationGraph, GraphView* graphView, QObject* parent)
    : QObject(parent), graph(informationGraph), view(graphView) {
    // Strong focus lets both Tab and a click give the view the keys. Mouse tracking sends moves
    // with no button pressed, so the cursor can follow the pointer.
    view->setFocusPolicy(Qt::StrongFocus);
    view->setMouseTracking(true);
    view->installEventFilter(this);
    // GraphView calls this after drawing the picture at every paint. The cursor and the focus
    // frame are therefore redrawn without composing the graph again.
    view->overlay = [this](QPainter& painter) {
        graph.PaintCursor(painter);
        // Where the keys go: a dotted frame just inside the view while it
        // has the focus.
        if (view->hasFocus()) {
            painter.save();
            painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
            painter.drawRect(view->rect().adjusted(1, 1, -2, -2));
            painter.restore();
        }
    };

    scrollBar = new QScrollBar(Qt::Horizontal, view);
    scrollBar->setObjectName("GraphScrollBar");
    scrollBar->setAccessibleName("Прокрутка графика");
    scrollBar->setFocusPolicy(Qt::NoFocus);  // the graph's own keys move it
    scrollBar->hide();
    // actionTriggered comes before the value changes, so the target is read from sliderPosition.
    // Units are tenths of a second: 123 is 12.3 s.
    connect(scrollBar, &QScrollBar::actionTriggered, this, [this](int) {
        graph.ScrollTo(scrollBar->sliderPosition() / kScrollUnits);
        Redraw();
    });
    connect(scrollBar, &QScrollBar::sliderMoved, this, [this](int position) {
        graph.ScrollTo(position / kScrollUnits);
        Redraw();
    });

    menu = new QMenu(view);
    menu->setObjectName("GraphMenu");
    menu->setAccessibleName("Меню графика");
    // The shortcut only appears beside the item; KeyPressed handles the key itself through the
    // event filter.
    PauseItem = menu->addAction("Пауза", this, &GraphTools::TogglePause);
    PauseItem->setObjectName("GraphPauseItem");
    PauseItem->setShortcut(QKeySequence(Qt::Key_Space));
    PauseItem->setShortcutContext(Qt::WidgetShortcut);  // the view's keys do it
    menu->addSeparator();
    spanGroup = new QActionGroup(menu);
    for (int i = 0; i < static_cast<int>(std::size(kSpanCaptions)); ++i) {
        QAction* item = menu->addAction(QString::fromUtf8(kSpanCaptions[i]));
        item->setObjectName(QStringLiteral("GraphSpanItem%1").arg(i));
        item->setCheckable(true);
        spanGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, i] { ChooseSpan(i); });
        SpanItems.append(item);
    }
    menu->addSeparator();
    for (int c = 0; c < InformationGraph::kChannels; ++c) {
        QAction* item = menu->addAction(QString());
        item->setObjectName(QStringLiteral("GraphChannelItem%1").arg(c));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, c] { ToggleChannel(c); });
        ChannelItems.append(item);
    }
    menu->addSeparator();
    SaveItem = menu->addAction("Сохранить рисунок и данные", this, &GraphTools::SaveRequested);
    SaveItem->setObjectName("GraphSaveItem");
    CopyItem = menu->addAction("Копировать рисунок", this, &GraphTools::CopyPicture);
    CopyItem->setObjectName("GraphCopyItem");
    CopyItem->setShortcut(QKeySequence::Copy);
    CopyItem->setShortcutContext(Qt::WidgetShortcut);
    connect(menu, &QMenu::aboutToShow, this, &GraphTools::UpdateMenu);

    // The graph calls this after every redraw. Update also runs once here, so the scroll bar and
    // the description match the graph from the start.
    graph.stateChanged = [this] { Update(); };
    Update();
}

GraphTools::~GraphTools() {
    // Drops the callbacks that capture this. view is a QPointer and is null when the view was
    // destroyed first.
    graph.stateChanged = nullptr;
    if (view) {
        view->overlay = nullptr;
        view->removeEventFilter(this);
    }
}

void GraphTools::Redraw() {
    // Without a forced rebuild; RedrawGraph then runs stateChanged, and with it Update.
    graph.RedrawGraph(false);
    if (view) view->update();
}

void GraphTools::TogglePause() {
    if (graph.Paused()) {
        graph.GoLive();
    } else {
        graph.Pause();
    }
    Redraw();
}

void GraphTools::ChooseSpan(int index) {
    graph.SetSpan(index);
    Redraw();
}

void GraphTools::ToggleChannel(int channel) {
    // XOR flips the channel's bit: for channel 2, mask 1 becomes 5, and a second call turns it
    // back into 1.
    graph.SetHiddenChannels(graph.HiddenChannels() ^ (1u << channel));
    Redraw();
    // Emitted after the redraw, so the owner can keep the new mask.
    emit HiddenChannelsChanged(graph.HiddenChannels());
}

void GraphTools::CopyPicture() {
    const QImage& picture = graph.ShownPicture();
    if (!picture.isNull()) QGuiApplication::clipboard()->setImage(picture);
}

void GraphTools::Update() {
    if (!view) return;
    const bool tools = graph.ToolsInUse();
    if (tools) {
        // Keeps these settings from sending the scroll bar's signals back into the graph.
        const QSignalBlocker quiet(scrollBar);
        const auto units = [](double seconds) {
            return static_cast<int>(std::lround(seconds * kScrollUnits));
        };
        // The slider's value is the end of the shown window, ranging from the earliest end to the
        // latest. A page is the shown span and a step a tenth of it, at least one unit: 24 s gives
        // a page of 240 and a step of 24.
        scrollBar->setRange(units(graph.EarliestEnd()), units(graph.LatestEnd()));
        scrollBar->setPageStep(units(graph.ShownSeconds()));
        scrollBar->setSingleStep(std::max(1, units(graph.ShownSeconds() / 10.0)));
        scrollBar->setValue(units(graph.ShownEnd()));
        PlaceScrollBar();
    }
    if (scrollBar->isHidden() == tools) scrollBar->setVisible(tools);
    // Said to a screen reader only when it changes, not at every redraw.
    const QString description =
        graph.StatusText() + ", " + kSpanCaptions[static_cast<std::size_t>(graph.Span())];
    if (view->accessibleDescription() != description) view->setAccessibleDescription(description);
}

void GraphTools::PlaceScrollBar() {
    const QRect plot = graph.PlotRect();
    if (plot.isEmpty()) return;
    // Aligned with the plot's left edge and as wide as the plot, 2 pixels above the view's bottom.
    scrollBar->setGeometry(plot.left(), view->height() - kScrollBarHeight - 2, plot.width(),
                           kScrollBarHeight);
}

void GraphTools::UpdateMenu() {
    PauseItem->setText(graph.Paused() ? "Продолжить" : "Пауза");
    SpanItems[graph.Span()]->setChecked(true);
    const CGraph* shown = graph.ShownGraph();
    for (int c = 0; c < InformationGraph::kChannels; ++c) {
        QAction* item = ChannelItems[c];
        if (shown != nullptr) {
            item->setText("Показывать " +
                          PlainLabel(shown->channels[static_cast<std::size_t>(c)].Label()));
        }
        // A clear bit means the channel is shown, so its item is checked.
        item->setChecked((graph.HiddenChannels() & (1u << c)) == 0);
    }
    const bool history = graph.HistoryEnabled();
    // Without history, the span items are disabled.
    for (QAction* item : SpanItems) item->setEnabled(history);
}

bool GraphTools::KeyPressed(int key, Qt::KeyboardModifiers modifiers) {
    // Read before the switch, so PgUp and PgDn move by the span that was shown when the key came.
    const double span = graph.ShownSeconds();
    switch (key) {
        // Space, +, -, Ctrl+C and the menu keys return early, because they redraw themselves or
        // need no redraw. The other keys break out to the Redraw below.
        case Qt::Key_Space:
            TogglePause();
            return true;
        case Qt::Key_End:
            graph.GoLive();
            break;
        case Qt::Key_Home:
            graph.ScrollTo(graph.EarliestEnd());
            break;
        case Qt::Key_Left:
            graph.StepCursor(-1);
            break;
        case Qt::Key_Right:
            graph.StepCursor(+1);
            break;
        case Qt::Key_PageUp:
            graph.ScrollBy(-span);
            break;
        case Qt::Key_PageDown:
            graph.ScrollBy(span);
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            // A lower index is a shorter span. The index is clamped to the first and last entries
            // of kGraphSpans.
            ChooseSpan(std::max(0, graph.Span() - 1));
            return true;
        case Qt::Key_Minus:
            ChooseSpan(std::min(static_cast<int>(kGraphSpans.size()) - 1, graph.Span() + 1));
            return true;
        case Qt::Key_C:
            if (modifiers & Qt::ControlModifier) {
                CopyPicture();
                return true;
            }
            return false;
        case Qt::Key_F10:
            // F10 alone goes back to the window; with Shift it falls through to the menu.
            if (!(modifiers & Qt::ShiftModifier)) return false;
            [[fallthrough]];
        case Qt::Key_Menu: {
            const QRect plot = graph.PlotRect();
            // Opens at the plot's centre, or at the view's top left when there is no plot.
            menu->popup(view->mapToGlobal(plot.isEmpty() ? QPoint() : plot.center()));
            return true;
        }
        default:
            return false;
    }
    Redraw();
    return true;
}

bool GraphTools::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view) return false;
    switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Keys that KeyPressed does not handle go on to the view.
            return KeyPressed(key->key(), key->modifiers());
        }
        case QEvent::ShortcutOverride: {
            // The view's keys win over the window's shortcuts while it has the focus.
            const auto* key = static_cast<QKeyEvent*>(event);
            // Accepting the override makes these keys arrive at the view as a KeyPress instead of
            // firing a window shortcut.
            if (key->key() == Qt::Key_Space || key->key() == Qt::Key_Left ||
                key->key() == Qt::Key_Right || key->key() == Qt::Key_Home ||
                key->key() == Qt::Key_End) {
                event->accept();
                return true;
            }
            return false;
        }
        case QEvent::Wheel: {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            // One notch is 120 units of angle, and a delta below one notch gives 0 and moves
            // nothing. Turning the wheel up scrolls back: one notch over a 24 s span moves 2.4 s.
            const int notches = wheel->angleDelta().y() / 120;
            if (notches != 0) {
                graph.ScrollBy(-notches * graph.ShownSeconds() / 10.0);
                Redraw();
            }
            return true;
        }
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            graph.SetCursorAt(mouse->position().toPoint().x());
            view->update();
            return false;
        }
        case QEvent::Leave:
            // While paused, the cursor stays when the pointer leaves, so its reading remains on
            // screen.
            if (!graph.Paused()) {
                graph.HideCursor();
                view->update();
            }
            return false;
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            const QPoint at = mouse->position().toPoint();
            // A click on a caption toggles that channel and does not pause.
            const int channel = graph.ChannelCaptionAt(at.x(), at.y());
            if (channel >= 0) {
                ToggleChannel(channel);
                return false;
            }
            // Pausing comes first, so the cursor stays where the click put it after the pointer
            // leaves.
            if (graph.PlotRect().contains(at)) {
                graph.Pause();
                graph.SetCursorAt(at.x());
                Redraw();
            }
            return false;
        }
        case QEvent::ContextMenu: {
            const auto* context = static_cast<QContextMenuEvent*>(event);
            menu->popup(context->globalPos());
            return true;
        }
        case QEvent::Resize:
            PlaceScrollBar();
            return false;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            view->update();
            return false;
        default:
            return false;
    }
}

}  // namespace varnok
