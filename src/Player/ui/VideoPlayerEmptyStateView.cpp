/*
 * Shows centred placeholder content over a painted background and swaps the full column of icon
 * and texts for a lone icon when space runs short. A purpose or an error sets the texts, and each
 * text change, resize and first show ends in relayout(), which places both variants and decides
 * whether to switch. Both variants exist for the view's whole life; setCompact() fades between
 * them and moves mouse input to the one fading in. Mouse events on the two icons arrive through an
 * event filter, which drives the hover look and, while idle, opens the action menu.
 */
#include "Player/ui/VideoPlayerEmptyStateView.h"

#include "Controls/ui/PlainTextLabel.h"
#include "Player/ui/SymbolIconView.h"
#include "Utilities/AppColors.h"
#include "Utilities/SystemColors.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Holds pointers to string literals only, so copies are cheap and the texts never expire.
struct PurposeTexts {
    const char* symbol;
    const char* accessibility;
    const char* title;
    const char* explanation;
    const char* instruction;
};

// The idle texts sit after the switch, so the function still returns something for a value outside
// the enum.
PurposeTexts textsFor(VideoPlayerEmptyStateView::Purpose purpose) {
    switch (purpose) {
    case VideoPlayerEmptyStateView::Purpose::liveStartup:
        return {"video", "Starting Camera", "Starting Camera…", "Your live picture will appear in a moment.",
                "Connecting to the capture device"};
    case VideoPlayerEmptyStateView::Purpose::streamStartup:
        return {"antenna.radiowaves.left.and.right", "Connecting to Stream", "Connecting to Stream…",
                "The live stream will appear in a moment.", "Contacting the stream server"};
    case VideoPlayerEmptyStateView::Purpose::idle:
        break;
    }
    return {"play.rectangle", "Video Player", "No Video Loaded",
            "Drop a video file here or use the Open Video button.", "Use File > Open Video to begin"};
}

constexpr int kIconSize = 48;
// Upper limit for the text column: a 600 px wide view would give 480 at 80 percent and is held to
// 420, while a 400 px view gives 320.
constexpr int kMaxContainerWidth = 420;

QLabel* makeLabel(QWidget* parent, int pixelSize, QFont::Weight weight, const QColor& colour) {
    QLabel* label = makePlainTextLabel(QString(), pixelSize, weight, colour, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace

// Builds both variants up front, with the full one opaque and the compact one at zero opacity,
// matching the initial m_isCompact of false.
VideoPlayerEmptyStateView::VideoPlayerEmptyStateView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, false);

    m_fullContainer = new QWidget(this);
    auto* layout = new QVBoxLayout(m_fullContainer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* icon = new SymbolIconView(m_fullContainer);
    icon->setFixedSize(kIconSize, kIconSize);
    icon->setTint(SystemColors::secondaryLabel());
    m_iconView = icon;
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    m_primaryLabel = makeLabel(m_fullContainer, 18, QFont::Medium, SystemColors::label());
    layout->addWidget(m_primaryLabel);
    layout->addSpacing(8);
    m_secondaryLabel = makeLabel(m_fullContainer, 13, QFont::Normal, SystemColors::secondaryLabel());
    // Wrapping makes the label's height depend on its width, which is why relayout() asks the
    // layout for a height at a given width.
    m_secondaryLabel->setWordWrap(true);
    layout->addWidget(m_secondaryLabel);
    layout->addSpacing(16);
    m_dividerView = new QWidget(m_fullContainer);
    m_dividerView->setFixedSize(120, 1);
    // A plain QWidget paints nothing by itself; filling its background with the Window colour is
    // what draws the rule.
    m_dividerView->setAutoFillBackground(true);
    QPalette dividerPalette = m_dividerView->palette();
    QColor rule = SystemColors::separator();
    rule.setAlphaF(0.4);
    dividerPalette.setColor(QPalette::Window, rule);
    m_dividerView->setPalette(dividerPalette);
    layout->addWidget(m_dividerView, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    m_menuInstructionLabel = makeLabel(m_fullContainer, 11, QFont::Medium, SystemColors::accent());
    m_menuInstructionLabel->setWordWrap(true);
    layout->addWidget(m_menuInstructionLabel);

    auto* compact = new SymbolIconView(this);
    compact->setFixedSize(kIconSize, kIconSize);
    compact->setTint(SystemColors::secondaryLabel());
    m_compactIconView = compact;

    m_fullOpacity = new QGraphicsOpacityEffect(m_fullContainer);
    m_fullOpacity->setOpacity(1.0);
    // The widget takes ownership of its effect and holds one at a time. Installing another would
    // delete this one and leave m_fullOpacity dangling.
    m_fullContainer->setGraphicsEffect(m_fullOpacity);
    m_compactOpacity = new QGraphicsOpacityEffect(m_compactIconView);
    m_compactOpacity->setOpacity(0.0);
    m_compactIconView->setGraphicsEffect(m_compactOpacity);

    m_iconView->installEventFilter(this);
    m_compactIconView->installEventFilter(this);
    // Runs last because it writes to both icons and all the labels, and then lays them out.
    applyPurpose();
}

QString VideoPlayerEmptyStateView::symbolName() const {
    // The cast relies on the constructor storing a SymbolIconView behind the QWidget pointer.
    return static_cast<SymbolIconView*>(m_iconView)->symbolName();
}

void VideoPlayerEmptyStateView::setPurpose(Purpose purpose) {
    if (purpose == m_purpose && !m_showingError) {
        return;
    }
    m_purpose = purpose;
    applyPurpose();
}

// Writes both icons, so a later switch between full and compact needs no update. It also ends any
// error state, so showError() has to set its flag afterwards.
void VideoPlayerEmptyStateView::applyPurpose() {
    const PurposeTexts texts = textsFor(m_purpose);
    for (QWidget* icon : {m_iconView, m_compactIconView}) {
        static_cast<SymbolIconView*>(icon)->setSymbolName(QString::fromUtf8(texts.symbol));
        icon->setAccessibleName(QString::fromUtf8(texts.accessibility));
    }
    m_primaryLabel->setText(QString::fromUtf8(texts.title));
    m_secondaryLabel->setText(QString::fromUtf8(texts.explanation));
    m_menuInstructionLabel->setText(QString::fromUtf8(texts.instruction));
    m_showingError = false;
    ++m_purposeApplications;
    relayout();
}

void VideoPlayerEmptyStateView::showError(const QString& message) {
    // Resets the icon and instruction to the idle ones. If idle already shows without an error
    // this returns early, which is fine because those two are then already in place.
    setPurpose(Purpose::idle);
    m_primaryLabel->setText(QStringLiteral("Playback Error"));
    m_secondaryLabel->setText(QStringLiteral("The video encountered an error: ") + message);
    m_showingError = true;
    // The error text may wrap to more lines than the idle one, so the fit is checked again.
    relayout();
}

void VideoPlayerEmptyStateView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_isReadyForCompactCheck) {
        return;
    }
    // The compact check waits one turn after the view first shows, when its size has settled.
    QPointer<VideoPlayerEmptyStateView> self(this);
    // Until this fires, relayout() only positions things. Later shows return early above, because
    // the flag is never reset.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->m_isReadyForCompactCheck = true;
            self->relayout();
        }
    });
}

void VideoPlayerEmptyStateView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Centres both variants, then compares the space with what the full column needs. The column's
// height comes from its wrapped texts at the chosen width, so text changes matter as much as
// resizes.
void VideoPlayerEmptyStateView::relayout() {
    const int containerWidth = std::min(static_cast<int>(std::floor(width() * 0.8)), kMaxContainerWidth);
    // The lower bound of 1 keeps the width query valid while the view has no width.
    const int containerHeight = m_fullContainer->layout()->heightForWidth(std::max(containerWidth, 1));
    m_fullContainer->setGeometry((width() - containerWidth) / 2, (height() - containerHeight) / 2,
                                 containerWidth, containerHeight);
    m_compactIconView->move((width() - kIconSize) / 2, (height() - kIconSize) / 2);
    if (width() <= 0 || height() <= 0 || !m_isReadyForCompactCheck) {
        return;
    }
    // The title is not set to wrap here, so its full one-line width has to fit.
    const int natural = m_primaryLabel->fontMetrics().horizontalAdvance(m_primaryLabel->text());
    const int current = containerWidth;
    if (!m_isCompact) {
        // Collapsing and expanding use different margins so that a small resize cannot make the
        // view flicker. With a 200 px column, the view collapses at a height of 207 and returns
        // only at 230; a 160 px title collapses at a column width of 158 and needs 170 to return.
        if (height() - 8 < containerHeight || current + 1 < natural) {
            setCompact(true);
        }
    } else if (containerHeight <= height() - 30 && natural <= current - 10) {
        setCompact(false);
    }
}

// Called by relayout() only when the state really changes, so fades are not restarted on every
// resize.
void VideoPlayerEmptyStateView::setCompact(bool compact) {
    m_isCompact = compact;
    for (auto [effect, target] :
         {std::pair{m_fullOpacity, compact ? 0.0 : 1.0}, std::pair{m_compactOpacity, compact ? 1.0 : 0.0}}) {
        // No start value is set, so the fade begins at the current opacity, even when that is
        // midway through an earlier fade.
        auto* animation = new QPropertyAnimation(effect, "opacity", this);
        animation->setDuration(150);
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Zero opacity does not stop a widget from receiving the mouse, so the faded variant has to be
    // made transparent to it explicitly.
    m_fullContainer->setAttribute(Qt::WA_TransparentForMouseEvents, compact);
    m_compactIconView->setAttribute(Qt::WA_TransparentForMouseEvents, !compact);
}

void VideoPlayerEmptyStateView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), AppColors::surface());
}

// Only a handled click returns true and stops there; the other events go on to the icon.
bool VideoPlayerEmptyStateView::eventFilter(QObject* watched, QEvent* event) {
    auto* icon = qobject_cast<QWidget*>(watched);
    const bool shownIcon = icon == (m_isCompact ? m_compactIconView : m_iconView);
    switch (event->type()) {
    case QEvent::Enter:
        if (m_purpose == Purpose::idle) {
            setHover(icon, true);
        }
        break;
    case QEvent::Leave:
        // Not tied to the idle purpose, so a highlight gained while idle still clears if the
        // purpose changed under the pointer.
        setHover(icon, false);
        break;
    case QEvent::MouseButtonPress:
        if (m_purpose == Purpose::idle && shownIcon &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            showActionMenu(icon);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// The two icons keep separate hover flags, and the cursor is unset only if this icon was hovered
// before.
void VideoPlayerEmptyStateView::setHover(QWidget* icon, bool hovered) {
    const bool wasHovered = icon == m_iconView ? m_isHoveringFullIcon : m_isHoveringCompactIcon;
    (icon == m_iconView ? m_isHoveringFullIcon : m_isHoveringCompactIcon) = hovered;
    static_cast<SymbolIconView*>(icon)->setTint(hovered ? SystemColors::label()
                                                        : SystemColors::secondaryLabel());
    if (hovered) {
        icon->setCursor(Qt::PointingHandCursor);
    } else if (wasHovered) {
        icon->unsetCursor();
    }
}

void VideoPlayerEmptyStateView::mousePressEvent(QMouseEvent* event) {
    // Clicks beside the icon, and every click outside the idle purpose, go to the view below.
    event->ignore();
}

// Builds a new menu on each call, so the enabled states reflect the callbacks installed at that
// moment.
QMenu* VideoPlayerEmptyStateView::buildActionMenu() {
    auto* menu = new QMenu(this);
    // The menu deletes itself on closing; m_actionMenu is a QPointer and turns null with it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* open = menu->addAction(QStringLiteral("Open Video…"));
    open->setEnabled(static_cast<bool>(onOpenVideo));
    connect(open, &QAction::triggered, this, [this] {
        // Tested again because the callback may have been cleared while the menu was open.
        if (onOpenVideo) {
            onOpenVideo();
        }
    });
    QAction* live = menu->addAction(QStringLiteral("Start Live Capture…"));
    live->setEnabled(static_cast<bool>(onStartLiveCapture));
    connect(live, &QAction::triggered, this, [this] {
        if (onStartLiveCapture) {
            onStartLiveCapture();
        }
    });
    return menu;
}

void VideoPlayerEmptyStateView::showActionMenu(QWidget* anchor) {
    if (m_actionMenu) {
        m_actionMenu->close();
    }
    m_actionMenu = buildActionMenu();
    int widest = 0;
    for (QAction* action : m_actionMenu->actions()) {
        if (!action->isSeparator()) {
            widest = std::max(widest, m_actionMenu->fontMetrics().horizontalAdvance(action->text()));
        }
    }
    // The menu is centred under the icon using a width estimated from its text. For a widest text
    // of 120 px that is 164, so a 48 px icon puts the left edge at 24 - 82 = -58 from its own, and
    // the top 8 px below it.
    const int menuWidth = widest + 44;
    const QPoint at = anchor->mapToGlobal(QPoint(anchor->width() / 2 - menuWidth / 2, anchor->height() + 8));
    m_actionMenu->popup(at);
}
