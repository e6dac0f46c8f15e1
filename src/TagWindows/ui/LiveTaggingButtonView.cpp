/*
 * Draws a tag button and animates its hover, press, pulse and rejection effects. The state flags
 * and the button's style go through lookFor to a Look, which updateAppearance stores and fades the
 * shown fill and border colours towards. Pulse and flashes run as keyed animations that write to
 * override values of their own; the shown... getters lay these over the look, and each animation's
 * end step clears its override. A press changes nothing here directly: it is handed to the
 * enclosing TagModeView.
 */
#include "TagWindows/ui/LiveTaggingButtonView.h"

#include "Controls/ShortcutText.h"
#include "Utilities/SystemColors.h"
#include "Utilities/ui/BundledResources.h"

#include "Controls/ui/SymbolImage.h"
#include "TagWindows/TagModeEngine.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/TagModeView.h"
#include "Utilities/ColorShades.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

using SystemColors::withAlpha;

constexpr int kAppearanceFadeMs = 150;
constexpr int kPulseCycleMs = 1000;      // 0.5 s each way
constexpr int kFlashPressMs = 360;       // 0.18 s each way
constexpr int kFlashRejectedMs = 280;    // the shake
constexpr int kFlashRejectedDimMs = 280; // 0.14 s each way
constexpr double kTitlePixelSize = 11;
constexpr double kShortcutPixelSize = 9;
constexpr double kBadgeSize = 12;
// Clicks look for the Tag-mode view among the button and this many of its ancestors.
constexpr int kAncestorSearchDepth = 10;

// The platform's ease-in-ease-out timing.
const QEasingCurve& easeInEaseOut() {
    // Built on the first call and shared by all views from then on.
    static const QEasingCurve curve = [] {
        QEasingCurve bezier(QEasingCurve::BezierSpline);
        bezier.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return bezier;
    }();
    return curve;
}

// The eased value of a progress, exactly 0 and 1 at the ends.
double eased(double progress) {
    if (progress <= 0) {
        return 0;
    }
    return progress >= 1 ? 1 : easeInEaseOut().valueForProgress(progress);
}

// Progress through an animation that runs forward and then back: 0 → 1 → 0.
double there(double progress) {
    // For example, 0.25 gives 0.5, 0.5 gives 1 and 0.75 gives 0.5 again.
    return progress < 0.5 ? progress * 2 : (1 - progress) * 2;
}

// Mixes each channel linearly, alpha included: 0.2 and 1.0 at an amount of 0.4 give 0.52. The
// amount should lie within 0 to 1, which keeps each channel between its two ends.
QColor blend(const QColor& from, const QColor& to, double amount) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    const auto mix = [amount](float x, float y) { return x + (y - x) * float(amount); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

QFont pixelFont(double size) {
    QFont font;
    // Pixel sizes are whole numbers in QFont, so a fractional size would be cut down here.
    font.setPixelSize(int(size));
    font.setWeight(QFont::Medium);
    return font;
}

// The x offsets of the shake at its key times.
double shakeAt(double progress) {
    static constexpr double kTimes[] = {0, 0.15, 0.35, 0.55, 0.8, 1};
    static constexpr double kOffsets[] = {0, -4, 4, -3, 3, 0};
    for (int i = 1; i < 6; ++i) {
        if (progress <= kTimes[i]) {
            // Finds how far progress lies between two key times and interpolates: 0.075 is halfway
            // from 0 to 0.15 and gives -2, and 0.25 is halfway from -4 to 4 and gives 0.
            const double t = (progress - kTimes[i - 1]) / (kTimes[i] - kTimes[i - 1]);
            return kOffsets[i - 1] + (kOffsets[i] - kOffsets[i - 1]) * t;
        }
    }
    return 0;
}

} // namespace

LiveTaggingButtonView::Look LiveTaggingButtonView::lookFor(const CustomTagButton& button, bool isPressed,
                                                           bool isActive, bool isHovered) {
    const QColor color = button.color.toColor();
    const QColor text = button.buttonStyle.textColor.toColor();
    const double styleBorder = button.buttonStyle.borderWidth;
    // The style's text colour where it reads on the fill; on light fills (a yellow or light-blue
    // button under light text) a dark text instead.
    const auto readable = [](const QColor& fill, const QColor& preferred) {
        return ColorShades::readableTextColor(fill, preferred);
    };
    // Pressed and active come before hover, so pointing at an active button doesn't lighten it.
    // Both states share the colours and a fixed border of 2 in place of the style's own width, and
    // differ only in the last two values.
    if (isPressed || isActive) {
        const QColor fill = ColorShades::designedDeeper(color, 1.0);
        // The title is chosen against the deeper fill first, and the shortcut then starts from
        // that title at 70 % opacity, so it follows whichever text colour was picked.
        const QColor title = readable(fill, Qt::white);
        return {fill,
                Qt::white,
                2,
                title,
                readable(fill, withAlpha(title, 0.7)),
                isPressed ? 3.0 : 2.0,
                isPressed ? 0.3 : 0.25};
    }
    const QColor lighter = ColorShades::lighterShade(color);
    if (isHovered) {
        // Hover lifts the resting fill another 15 % towards white, and the text is checked against
        // this fill rather than the resting one.
        const QColor fill = blend(lighter, Qt::white, 0.15);
        const QColor title = readable(fill, text);
        return {fill,  ColorShades::darkerShade(color),       styleBorder,
                title, readable(fill, withAlpha(title, 0.7)), 1,
                0.1};
    }
    // At rest the border is the darker shade at 60 % opacity; hovering shows it in full.
    const QColor title = readable(lighter, text);
    return {lighter, withAlpha(ColorShades::darkerShade(color), 0.6), styleBorder,
            title,   readable(lighter, withAlpha(title, 0.7)),        1,
            0.1};
}

LiveTaggingButtonView::LiveTaggingButtonView(const CustomTagButton& button,
                                             std::shared_ptr<TagWindowState> windowState, QWidget* parent)
    : QWidget(parent)
    , m_button(button)
    , m_windowState(std::move(windowState)) {
    setAttribute(Qt::WA_Hover);
    // Clicking a button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    registerBundledResources();
    // The view isn't visible yet, so this sets the first look without a fade.
    updateAppearance();
}

LiveTaggingButtonView::~LiveTaggingButtonView() {
    // The end steps refer to this view: drop them before the animations (our children) go.
    m_animationEnds.clear();
}

QColor LiveTaggingButtonView::buttonColor() const {
    return m_button.color.toColor();
}

QColor LiveTaggingButtonView::textColor() const {
    return m_button.buttonStyle.textColor.toColor();
}

// --- Looks --------------------------------------------------------------------------------------

void LiveTaggingButtonView::updateAppearance() {
    const Look previous = m_look;
    m_look = lookFor(m_button, isPressed, isActive, isHovered);
    // A view not on screen takes its look at once; a shown one fades to it. Every set of active
    // buttons redraws every view, so an unchanged look (or a fade already heading there) starts nothing.
    const bool sameColours = previous.background == m_look.background && previous.border == m_look.border;
    // Only the fill and border colours fade. Text colours, shadow and border width are read from
    // m_look, so they change with this plain repaint, for instance when a button goes from pressed
    // to active.
    if (sameColours && m_shownBackground.isValid()) {
        update();
        return;
    }
    // The shown colours stay where the stopped fade left them, and the new fade carries on from
    // there.
    if (m_appearanceFade) {
        m_appearanceFade->stop(); // deletes itself
    }
    if (!isVisible() || !m_shownBackground.isValid()) {
        m_shownBackground = m_look.background;
        m_shownBorder = m_look.border;
        update();
        return;
    }
    auto* group = new QParallelAnimationGroup(this);
    for (const auto& [property, target] :
         {std::pair<QByteArray, QColor>{"shownBackground", m_look.background},
          std::pair<QByteArray, QColor>{"shownBorder", m_look.border}}) {
        auto* fade = new QPropertyAnimation(this, property, group);
        fade->setDuration(kAppearanceFadeMs);
        fade->setEasingCurve(easeInEaseOut());
        // No start value is set, so Qt takes the property's current value when the fade starts.
        // That is what lets an interrupted fade turn round without a jump.
        fade->setEndValue(target);
        group->addAnimation(fade);
    }
    // The eased curve ends a hair short of 1: land exactly on the look.
    connect(group, &QAbstractAnimation::finished, this, [this] {
        m_shownBackground = m_look.background;
        m_shownBorder = m_look.border;
        update();
    });
    m_appearanceFade = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// The overrides come before the faded colour. When pulse and flash run together, the one started
// last shows; as soon as one ends and clears its value, the other is seen again.
QColor LiveTaggingButtonView::shownBackground() const {
    if (m_pulseBackground && m_flashBackground) {
        return m_lastBackgroundKey == kPulsating ? *m_pulseBackground : *m_flashBackground;
    }
    if (m_pulseBackground) {
        return *m_pulseBackground;
    }
    if (m_flashBackground) {
        return *m_flashBackground;
    }
    return m_shownBackground;
}

void LiveTaggingButtonView::setShownBackground(const QColor& color) {
    m_shownBackground = color;
    update();
}

void LiveTaggingButtonView::setShownBorder(const QColor& color) {
    m_shownBorder = color;
    update();
}

// The flash's width wins while it runs; otherwise the look's width applies at once, without a
// fade.
double LiveTaggingButtonView::shownBorderWidth() const {
    return m_flashBorderWidth.value_or(m_look.borderWidth);
}

double LiveTaggingButtonView::shownOpacity() const {
    // The caller's opacity and the rejection dimming multiply, so 0.5 with a dim of 0.55 shows
    // 0.275 and neither overwrites the other.
    return m_opacity * m_dim;
}

void LiveTaggingButtonView::setButtonOpacity(double opacity) {
    m_opacity = opacity;
    update();
}

// --- Animations ---------------------------------------------------------------------------------

QAbstractAnimation* LiveTaggingButtonView::animation(const QString& key) const {
    return m_animations.value(key).data();
}

QVariantAnimation* LiveTaggingButtonView::addAnimation(const QString& key, int durationMs, int loopCount,
                                                       std::function<void(double)> apply,
                                                       std::function<void()> onEnd) {
    // A key holds one animation at a time. Starting it again first stops the earlier run and
    // performs its end step, so the new run begins from cleared values.
    removeAnimation(key);
    auto* running = new QVariantAnimation(this);
    running->setStartValue(0.0);
    running->setEndValue(1.0);
    running->setDuration(durationMs);
    // A loop count of -1 repeats until removeAnimation is called for the key.
    running->setLoopCount(loopCount);
    connect(running, &QVariantAnimation::valueChanged, this, [this, apply](const QVariant& value) {
        apply(value.toDouble());
        update();
    });
    connect(running, &QAbstractAnimation::finished, this, [this, key, running] {
        // Guards against a signal from an animation that has already been replaced: it must not
        // remove its successor under the same key.
        if (m_animations.value(key) == running) {
            removeAnimation(key);
        }
    });
    m_animations.insert(key, running);
    m_animationEnds.insert(key, std::move(onEnd));
    // Sets the first frame now, so the override is in place before the timer's first step.
    apply(0.0);
    running->start();
    return running;
}

// Removing an animation runs its end step, whether it ran out or was taken away.
void LiveTaggingButtonView::removeAnimation(const QString& key) {
    // Both entries are taken out before stop(), so if stopping raises the finished signal, its
    // handler finds nothing under the key and the end step runs just once.
    const QPointer<QAbstractAnimation> running = m_animations.take(key);
    const std::function<void()> end = m_animationEnds.take(key);
    if (running) {
        running->stop();
        // Removal can be called from the animation's own finished signal, so deletion has to wait
        // until control is back in the event loop.
        running->deleteLater();
    }
    if (end) {
        end();
    }
    update();
}

void LiveTaggingButtonView::startPulsating(bool indefinite) {
    // A pulse already running is left alone, even when the other kind is asked for; call
    // stopPulsating first to switch between finite and indefinite.
    if (isPulsating) {
        return;
    }
    isPulsating = true;
    const QColor from = ColorShades::designedDeeper(buttonColor(), 1.0);
    const QColor to = ColorShades::designedDeeper(buttonColor(), 0.5);
    const double lag = std::isfinite(m_button.lagTime) ? m_button.lagTime : 1.0;
    // A cycle lasts 1000 ms, so the lag in seconds is also the number of cycles: 2.5 gives 2500
    // ms, 0.4 is raised to 1, and a lag that isn't finite counts as 1.
    const double cycles = indefinite ? 1.0 : std::clamp(lag, 1.0, TagModeEngine::kMaximumDelaySeconds);
    // Marks the pulse as the latest background animation, so it shows over a press flash that is
    // still running.
    m_lastBackgroundKey = kPulsating;
    addAnimation(
        kPulsating, int(std::llround(cycles * kPulseCycleMs)), indefinite ? -1 : 1,
        [this, from, to, cycles](double progress) {
            // Turns overall progress into a place within the current cycle: halfway through 4.5
            // cycles the phase is 2.25, the cycle stands at 0.25, and the colour is midway between
            // the two ends.
            const double phase = progress * cycles;
            const double inCycle = phase - std::floor(phase);
            m_pulseBackground = blend(from, to, eased(there(inCycle)));
        },
        [this, indefinite] {
            m_pulseBackground.reset();
            // Only a finite pulse has a completion step; an indefinite one just stops.
            if (!indefinite) {
                isPulsating = false;
                // The flag is cleared and the look brought up to date, so the button is ready for
                // another pulse.
                updateAppearance();
            }
        });
}

void LiveTaggingButtonView::flashPress() {
    const QColor color = buttonColor();
    // Light buttons flash darker and dark ones go 40 % towards white, so the flash stands out on
    // either.
    const QColor flashTo =
        ColorShades::luminance(color) > 0.5 ? ColorShades::darkerShade(color) : blend(color, Qt::white, 0.4);
    const double fromWidth = m_button.buttonStyle.borderWidth;
    // Set before the animation starts, so the flash shows over a running pulse and the pulse
    // returns when the flash ends.
    m_lastBackgroundKey = kFlashPress;
    addAnimation(
        kFlashPress, kFlashPressMs, 1,
        [this, color, flashTo](double progress) {
            m_flashBackground = blend(color, flashTo, eased(there(progress)));
        },
        [this] { m_flashBackground.reset(); });
    // The border has its own key because it fills its own override. It goes from the style's width
    // to 3 and back, so a width of 1 is at 3 halfway through.
    addAnimation(
        kFlashPressBorder, kFlashPressMs, 1,
        [this, fromWidth](double progress) {
            m_flashBorderWidth = fromWidth + (3 - fromWidth) * eased(there(progress));
        },
        [this] { m_flashBorderWidth.reset(); });
}

void LiveTaggingButtonView::flashRejected() {
    // The shake moves only the drawing through m_shakeOffset; the widget's geometry stays put.
    addAnimation(
        kFlashRejected, kFlashRejectedMs, 1,
        [this](double progress) { m_shakeOffset = shakeAt(eased(progress)); }, [this] { m_shakeOffset = 0; });
    // Opacity falls in a straight line to 1 - 0.45 = 0.55 at the midpoint and comes back.
    addAnimation(
        kFlashRejectedDim, kFlashRejectedDimMs, 1,
        [this](double progress) { m_dim = 1 - 0.45 * there(progress); }, [this] { m_dim = 1.0; });
}

// Clears the press and the pulse only. The active and hover flags stay, so the button returns to
// whichever of those looks applies, and a flash under way runs to its end.
void LiveTaggingButtonView::resetVisualState() {
    isPressed = false;
    updateAppearance();
    stopPulsating();
}

void LiveTaggingButtonView::stopPulsating() {
    isPulsating = false;
    removeAnimation(kPulsating);
    // An indefinite pulse has no appearance step at its end, so the look is refreshed here for
    // both kinds.
    updateAppearance();
}

// --- Geometry -----------------------------------------------------------------------------------

double LiveTaggingButtonView::trailingInset() const {
    // Label buttons keep more room on the right, where their badge sits.
    return m_button.kind == CustomTagButtonKind::label ? 10 : 6;
}

QString LiveTaggingButtonView::shortcutText() const {
    // In this system's key names ("Ctrl+A"), as the shortcut field and the menus show keys.
    return m_button.keyboardShortcut ? ShortcutText::displayText(*m_button.keyboardShortcut) : QString();
}

// Centred on the view, kept 6 points from the leading edge and the trailing inset from the other; a
// hotkey below raises the title by 4 points.
QRectF LiveTaggingButtonView::titleRect() const {
    const QFontMetricsF metrics(pixelFont(kTitlePixelSize));
    // The text is centred, so the larger inset is taken off both sides: a label button 80 wide
    // leaves 80 - 2 × 10 = 60. A very narrow view gives 0 rather than a negative width.
    const double available = std::max(0.0, width() - 2 * std::max(6.0, trailingInset()));
    const double textWidth = std::min(metrics.horizontalAdvance(m_button.label), available);
    // Must match shortcutRect, which hangs the hotkey from this rectangle's bottom; raising the
    // title moves both lines up.
    const double centreY = height() / 2.0 - (m_button.keyboardShortcut ? 4 : 0);
    return {width() / 2.0 - textWidth / 2, centreY - metrics.height() / 2, textWidth, metrics.height()};
}

std::optional<QRectF> LiveTaggingButtonView::shortcutRect() const {
    if (!m_button.keyboardShortcut) {
        return std::nullopt;
    }
    const QFontMetricsF metrics(pixelFont(kShortcutPixelSize));
    const double available = std::max(0.0, width() - 2 * std::max(6.0, trailingInset()));
    const double textWidth = std::min(metrics.horizontalAdvance(shortcutText()), available);
    // Starts 1 point above the title's bottom edge, so the two lines sit close together.
    return QRectF(width() / 2.0 - textWidth / 2, titleRect().bottom() - 1, textWidth, metrics.height());
}

QRectF LiveTaggingButtonView::badgeRect() const {
    // At width 80 the badge runs from x = 66 to 78, 2 points short of the right edge.
    return {width() - 2 - kBadgeSize, 1, kBadgeSize, kBadgeSize};
}

bool LiveTaggingButtonView::isBadgeVisible() const {
    return m_button.kind == CustomTagButtonKind::label;
}

// --- Drawing and events -------------------------------------------------------------------------

void LiveTaggingButtonView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(shownOpacity());
    // Shifts everything drawn after it, so body, text and badge shake as one.
    painter.translate(m_shakeOffset, 0);
    const double radius = m_button.buttonStyle.cornerRadius;
    // The shadow falls one point below the body; the body leaves that point free inside our bounds.
    const QRectF body = QRectF(rect()).adjusted(0, 0, 0, -1);
    if (m_look.shadowOpacity > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Qt::black, m_look.shadowOpacity));
        painter.drawRoundedRect(body.translated(0, 1), radius, radius);
    }
    painter.setBrush(shownBackground());
    painter.drawRoundedRect(body, radius, radius);
    const double borderWidth = shownBorderWidth();
    if (borderWidth > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(m_shownBorder, borderWidth));
        // A pen is centred on its path, so the path moves in by half the width and the outer edge
        // meets the body. With width 2 and corner radius 6 the path is inset by 1 with radius 5;
        // the maximum stops thick borders from giving a negative radius.
        const double half = borderWidth / 2;
        painter.drawRoundedRect(body.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                                std::max(0.0, radius - half));
    }

    const QFont titleFont = pixelFont(kTitlePixelSize);
    painter.setFont(titleFont);
    painter.setPen(m_look.title);
    const QRectF title = titleRect();
    // The rectangle is exactly as wide as a title that fits, so the extra 0.5 keeps rounding from
    // shortening it with an ellipsis.
    painter.drawText(
        title, Qt::AlignCenter,
        QFontMetricsF(titleFont).elidedText(m_button.label, Qt::ElideRight, title.width() + 0.5));
    if (const std::optional<QRectF> shortcut = shortcutRect()) {
        const QFont shortcutFont = pixelFont(kShortcutPixelSize);
        painter.setFont(shortcutFont);
        painter.setPen(m_look.shortcut);
        painter.drawText(
            *shortcut, Qt::AlignCenter,
            QFontMetricsF(shortcutFont).elidedText(shortcutText(), Qt::ElideRight, shortcut->width() + 0.5));
    }
    if (isBadgeVisible()) {
        SymbolImage::paint(painter, QStringLiteral("tag"), badgeRect(), withAlpha(m_look.title, 0.7));
    }
}

void LiveTaggingButtonView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // The flag must change before updateAppearance, which reads it to choose the look.
    isHovered = true;
    updateAppearance();
}

void LiveTaggingButtonView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    isHovered = false;
    updateAppearance();
}

// Takes the click and hands the press to the Tag-mode view; the press router decides what it does.
void LiveTaggingButtonView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    QWidget* candidate = this;
    // The search starts at the view itself as level 0 and goes up through the parents. If no
    // TagModeView turns up, the click is still taken and has no effect.
    for (int level = 0; candidate && level < kAncestorSearchDepth; ++level) {
        if (auto* pane = qobject_cast<TagModeView*>(candidate)) {
            // A copy stays valid whatever handling the press does to this view or its m_button,
            // and no member is touched after the call.
            const CustomTagButton pressed = m_button;
            pane->handleButtonPress(pressed);
            return;
        }
        candidate = candidate->parentWidget();
    }
}
