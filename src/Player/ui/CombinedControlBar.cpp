/*
 * Builds a single-row control bar from the controls its base panel supplies plus a tool picker of
 * its own, and hands the finished row to replaceControlStack. Choices in the picker travel through
 * callbacks to the player view's annotation overlay, and tool changes reported by the overlay
 * travel back to the picker. The time label sits in a container whose preferred width follows the
 * video's duration and which hides its content when the row squeezes it too far.
 */
#include "Player/ui/CombinedControlBar.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/MinimalisticToolPicker.h"
#include "Player/ui/PlayPauseButton.h"
#include "Player/ui/PlaybackRateBadge.h"
#include "Player/ui/VideoPlayerView.h"
#include "Utilities/SystemColors.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

namespace {

QWidget* createSeparator() {
    auto* separator = new QWidget();
    separator->setFixedSize(1, 16);
    // A plain child widget does not paint its palette's Window colour unless this is set.
    separator->setAutoFillBackground(true);
    QPalette palette = separator->palette();
    QColor colour = SystemColors::separator();
    colour.setAlphaF(0.3);
    palette.setColor(QPalette::Window, colour);
    separator->setPalette(palette);
    return separator;
}

// Adding a view to the group's layout makes the group its parent, so a control taken from the base
// panel moves here.
QWidget* makeGroup(int spacing, std::initializer_list<QWidget*> views) {
    auto* group = new QWidget();
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* view : views) {
        layout->addWidget(view, 0, Qt::AlignVCenter);
    }
    return group;
}

} // namespace

TimerContainerView::TimerContainerView(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TimerContainerView::setMinimumTextWidth(int width) {
    m_minimumTextWidth = width;
    // Tells the enclosing layout that sizeHint has changed; the row would otherwise keep the old
    // width.
    updateGeometry();
}

QSize TimerContainerView::sizeHint() const {
    return QSize(m_minimumTextWidth, 22);
}

QSize TimerContainerView::minimumSizeHint() const {
    // The minimum is a wish the row may override when it runs out of room.
    return QSize(0, 22);
}

void TimerContainerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At 69 pixels the content is hidden, at 70 it is back.
    const bool visible = width() >= kMinVisibleWidth;
    for (QObject* child : children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            widget->setVisible(visible);
            if (visible) {
                // Children are centred by hand at their size hint, cut to the container: a label
                // 80 wide in a container of 90 starts at x = 5.
                const QSize size = widget->sizeHint().boundedTo(this->size());
                widget->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2,
                                    size.width(), size.height());
            }
        }
    }
}

CombinedControlBar::CombinedControlBar(VideoPlayerView* playerView,
                                       std::shared_ptr<ControlPanelFactory> factory)
    : VideoPlayerControlPanel(playerView, std::move(factory)) {
    m_toolPicker = new MinimalisticToolPicker();
    // The callbacks are stored in other objects, one of them in the player view's overlay, so they
    // hold a guarded pointer that turns null when the bar is destroyed.
    QPointer<CombinedControlBar> self(this);
    m_toolPicker->onSelectionChanged = [self](DrawingTool tool) {
        if (!self || !self->playerView()) {
            return;
        }
        AnnotationOverlayView* overlay = self->playerView()->annotationOverlay();
        // Read before the new tool is set, because only the step from off to a tool clears the
        // selection; changing from one tool to another keeps it.
        const DrawingTool previous = overlay->currentTool();
        overlay->setCurrentTool(tool);
        if (previous == DrawingTool::off && tool != DrawingTool::off) {
            overlay->deselectAnnotation(); // starting to draw clears a selected drawing
        }
    };
    if (playerView) {
        AnnotationOverlayView* overlay = playerView->annotationOverlay();
        // The overlay starts with the picker's current styles, since the callbacks below report
        // later changes only.
        overlay->arrowVariant = m_toolPicker->arrowVariant;
        overlay->lineStyle = m_toolPicker->lineStyle;
        overlay->circleStyle = m_toolPicker->circleStyle;
        overlay->onToolChangedProgrammatically = [self](DrawingTool tool) {
            if (self && self->m_toolPicker) {
                self->m_toolPicker->setSelectedTool(tool);
            }
        };
    }
    m_toolPicker->onArrowVariantChanged = [self](ArrowVariant variant) {
        if (self && self->playerView()) {
            self->playerView()->annotationOverlay()->arrowVariant = variant;
        }
    };
    m_toolPicker->onLineStyleChanged = [self](LineStyle style) {
        if (self && self->playerView()) {
            self->playerView()->annotationOverlay()->lineStyle = style;
        }
    };
    m_toolPicker->onCircleStyleChanged = [self](CircleStyle style) {
        if (self && self->playerView()) {
            self->playerView()->annotationOverlay()->circleStyle = style;
        }
    };

    // this-> is needed: the bare name means the constructor's parameter, which has already been
    // moved into the base class.
    m_barPreviousFrameButton =
        this->factory().createFrameButton(Direction::backward, [this] { previousFrame(); });
    m_barNextFrameButton = this->factory().createFrameButton(Direction::forward, [this] { nextFrame(); });
    QWidget* transport =
        makeGroup(2, {m_barPreviousFrameButton, playPauseButton(), m_barNextFrameButton, rateBadge()});

    m_timerContainer = new TimerContainerView();
    // setParent also hides a widget; the container's resizeEvent shows the label again and centres
    // it.
    timeLabel()->setParent(m_timerContainer);

    QWidget* volume = makeGroup(4, {muteButton(), volumeSlider()});
    // Fixed widths here, on the picker and on the transport group leave the spacers and the time
    // container to give way when the bar is narrow.
    volume->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    volumeSlider()->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* spacer1 = new QWidget();
    auto* spacer2 = new QWidget();
    QWidget* separator = createSeparator();
    m_toolPicker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(transport);
    layout->addWidget(spacer1, 1); // equal stretch keeps the time midway between its neighbours
    layout->addWidget(m_timerContainer);
    layout->addWidget(spacer2, 1);
    layout->addWidget(volume);
    layout->addWidget(separator, 0, Qt::AlignVCenter);
    layout->addWidget(m_toolPicker);
    transport->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    // The panel's own frame buttons are not used in the bar.
    previousFrameButton()->hide();
    nextFrameButton()->hide();
    // Comes last, when the reused controls already have their new parents inside the row.
    replaceControlStack(row);
}

void CombinedControlBar::updateTimeDisplay(Platform::MediaTime current, Platform::MediaTime duration) {
    VideoPlayerControlPanel::updateTimeDisplay(current, duration);
    adjustTimerWidth(duration);
}

void CombinedControlBar::adjustTimerWidth(Platform::MediaTime duration) {
    const double seconds = duration.seconds();
    // A duration that is zero, negative or not finite leaves the width as it is, which is 90 until
    // the first usable one arrives.
    if (!m_timerContainer || !std::isfinite(seconds) || !(seconds > 0)) {
        return;
    }
    // From 3600 s on, the sample has an hours field, so the width is fixed by the duration and
    // does not change while the playhead moves.
    const QString sample =
        seconds >= 3600 ? QStringLiteral("00:00:00 / 00:00:00") : QStringLiteral("00:00 / 00:00");
    const QFontMetricsF metrics(timeLabel()->font());
    // The text width is rounded up and 12 pixels are added: 83.2 gives 84 + 12 = 96.
    const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(sample))) + 12;
    // This runs with each time update, so the row is laid out again only when the width really
    // differs.
    if (std::abs(m_timerContainer->minimumTextWidth() - width) > 0.5) {
        m_timerContainer->setMinimumTextWidth(width);
    }
}

QList<QWidget*> arrangedViews(const QWidget* row) {
    QList<QWidget*> views;
    if (!row || !row->layout()) {
        return views;
    }
    // Only direct entries are listed: a group counts as one view and its buttons are not looked
    // up. The bar's spacers are real widgets and so pass the test, while a layout's own spacer
    // items would be skipped.
    for (int i = 0; i < row->layout()->count(); ++i) {
        if (QWidget* widget = row->layout()->itemAt(i)->widget()) {
            views << widget;
        }
    }
    return views;
}
