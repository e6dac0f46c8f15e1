#include "Track/ui/TrackEmptyStateView.h"

#include "Controls/ui/PlainTextLabel.h"
#include "Controls/ui/SymbolImage.h"
#include "Utilities/SystemColors.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
const QString kFilmSymbol = QStringLiteral("film");
const QString kReopenSymbol = QStringLiteral("arrow.uturn.left.circle");
constexpr int kSymbolSize = 48;
constexpr int kFadeMilliseconds = 150;

// A level animated from `from` to `to`, applied through `apply`; it deletes itself when it stops, and
// stopping it (not finishing) skips `done`.
QVariantAnimation* fade(QObject* owner, double from, double to, std::function<void(double)> apply,
                        std::function<void()> done = nullptr) {
    auto* animation = new QVariantAnimation(owner);
    animation->setDuration(kFadeMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(to);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [apply = std::move(apply)](const QVariant& value) { apply(value.toDouble()); });
    if (done) {
        QObject::connect(animation, &QVariantAnimation::finished, owner, std::move(done));
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}
} // namespace

TrackEmptyStateView::Symbol::Symbol(TrackEmptyStateView* owner, QWidget* parent)
    : QWidget(parent)
    , symbolName(kFilmSymbol)
    , tint(SystemColors::color(SystemColors::Name::secondaryLabel))
    , m_owner(owner) {
    setFixedSize(kSymbolSize, kSymbolSize);
}

void TrackEmptyStateView::Symbol::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    SymbolImage::paint(painter, symbolName, QRectF(rect()), tint);
}

void TrackEmptyStateView::Symbol::enterEvent(QEnterEvent*) {
    if (!m_owner->m_isBackMode) {
        return;
    }
    tint = SystemColors::color(SystemColors::Name::label);
    setCursor(Qt::PointingHandCursor); // the widget's own cursor: nothing to balance on a stack
    update();
}

void TrackEmptyStateView::Symbol::leaveEvent(QEvent*) {
    tint = SystemColors::color(SystemColors::Name::secondaryLabel);
    unsetCursor();
    update();
}

void TrackEmptyStateView::Symbol::mousePressEvent(QMouseEvent*) {
    if (m_owner->m_isBackMode && m_owner->onReopen) {
        m_owner->onReopen();
    }
}

TrackEmptyStateView::TrackEmptyStateView(QWidget* parent)
    : QWidget(parent)
    , m_full(new QWidget(this))
    , m_icon(new Symbol(this, m_full))
    , m_primary(
          makeCentredTextLabel(m_full, 18, QFont::Medium, SystemColors::color(SystemColors::Name::label), 1))
    , m_secondary(makeCentredTextLabel(m_full, 13, QFont::Normal,
                                       SystemColors::color(SystemColors::Name::secondaryLabel), 3))
    , m_divider(new QWidget(m_full))
    , m_instruction(makeCentredTextLabel(m_full, 11, QFont::Medium, SystemColors::accent(), 2))
    , m_compactIcon(new Symbol(this, this))
    , m_fullOpacity(new QGraphicsOpacityEffect(m_full))
    , m_compactOpacity(new QGraphicsOpacityEffect(m_compactIcon)) {
    auto* layout = new QVBoxLayout(m_full);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(m_primary);
    layout->addSpacing(8);
    layout->addWidget(m_secondary);
    layout->addSpacing(16);
    m_divider->setFixedSize(120, 1);
    QColor divider = SystemColors::color(SystemColors::Name::separator);
    divider.setAlphaF(0.4f);
    QPalette palette = m_divider->palette();
    palette.setColor(QPalette::Window, divider);
    m_divider->setPalette(palette);
    m_divider->setAutoFillBackground(true);
    layout->addWidget(m_divider, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(m_instruction);
    m_full->setGraphicsEffect(m_fullOpacity);
    m_compactIcon->setGraphicsEffect(m_compactOpacity);
    applyLevels();
    updateState(false);
}

void TrackEmptyStateView::setTexts(const QString& primary, const QString& secondary,
                                   const QString& instruction) {
    m_primary->setText(primary);
    m_secondary->setText(secondary);
    m_instruction->setText(instruction);
    placeViews();
}

void TrackEmptyStateView::updateState(bool isVideoLoaded) {
    if (isVideoLoaded) {
        setTexts(QStringLiteral("Track"), QStringLiteral("No tags have been created on the timeline yet."),
                 QStringLiteral("Add tags using the Tag Window or shortcuts"));
    } else {
        setTexts(QStringLiteral("No Video Loaded"),
                 QStringLiteral("Load a video first to begin tracking and analyzing your performance data."),
                 QStringLiteral("Waiting for video..."));
    }
}

void TrackEmptyStateView::setBackMode(bool backMode) {
    m_isBackMode = backMode;
    const QString symbol = backMode ? kReopenSymbol : kFilmSymbol;
    for (Symbol* icon : {m_icon, m_compactIcon}) {
        icon->symbolName = symbol;
        if (!backMode) {
            icon->tint = SystemColors::color(SystemColors::Name::secondaryLabel);
            icon->unsetCursor();
        }
        icon->update();
    }
    if (backMode) {
        setTexts(QStringLiteral("Track closed"), QStringLiteral("You closed the track."),
                 QStringLiteral("Click the arrow above to reopen the track"));
    }
}

void TrackEmptyStateView::setViewLevel(double level) {
    m_viewLevel = level;
    applyLevels();
}

void TrackEmptyStateView::applyLevels() {
    m_fullOpacity->setOpacity(m_viewLevel * m_fullLevel);
    m_compactOpacity->setOpacity(m_viewLevel * m_compactLevel);
    update(); // the background follows the view's level
}

void TrackEmptyStateView::stopViewFade() {
    if (m_viewFade) {
        m_viewFade->stop(); // deletes it, without its completion
        m_viewFade = nullptr;
    }
    m_fadingOut = false;
}

void TrackEmptyStateView::fadeView(double to, std::function<void()> done) {
    stopViewFade();
    QPointer<TrackEmptyStateView> self(this);
    m_viewFade = fade(
        this, m_viewLevel, to,
        [self](double level) {
            if (self) {
                self->setViewLevel(level);
            }
        },
        [self, done = std::move(done)] {
            if (self) {
                self->m_viewFade = nullptr;
                self->m_fadingOut = false;
            }
            if (done) {
                done();
            }
        });
}

void TrackEmptyStateView::showWithAnimation() {
    const bool shown = isVisible() && !m_fadingOut;
    if (shown && (m_viewFade || m_viewLevel == 1)) {
        return; // already shown or on its way: restarting would make it flicker
    }
    if (!isVisible()) {
        stopViewFade();
        setViewLevel(0);
    }
    show();
    if (!window()->isVisible()) {
        stopViewFade();
        setViewLevel(1);
        return;
    }
    fadeView(1);
}

void TrackEmptyStateView::hideWithAnimation(std::function<void()> completion) {
    if (!window()->isVisible()) {
        stopViewFade();
        hide();
        setViewLevel(0);
        if (completion) {
            completion();
        }
        return;
    }
    QPointer<TrackEmptyStateView> self(this);
    fadeView(0, [self, completion] {
        if (self) {
            self->hide();
        }
        if (completion) {
            completion();
        }
    });
    m_fadingOut = true;
}

void TrackEmptyStateView::showImmediately() {
    stopViewFade();
    show();
    setViewLevel(1);
}

void TrackEmptyStateView::hideImmediately() {
    stopViewFade();
    hide();
    setViewLevel(0);
}

void TrackEmptyStateView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_isReadyForCompactCheck) {
        QPointer<TrackEmptyStateView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) {
                self->m_isReadyForCompactCheck = true;
                self->updatePresentation();
            }
        });
    }
}

void TrackEmptyStateView::placeViews() {
    const int maxWidth = int(width() * 0.8);
    const QSize hint = m_full->sizeHint();
    const int w = std::min(hint.width(), maxWidth);
    const int h = m_full->heightForWidth(w) > 0 ? m_full->heightForWidth(w) : hint.height();
    m_full->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    m_compactIcon->move((width() - kSymbolSize) / 2, (height() - kSymbolSize) / 2);
}

void TrackEmptyStateView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeViews();
    updatePresentation();
}

void TrackEmptyStateView::updatePresentation() {
    if (width() <= 0 || height() <= 0 || !m_isReadyForCompactCheck) {
        return;
    }
    const int available = height();
    const int block = m_full->height();
    const int natural = m_primary->sizeHint().width();
    const int shown = m_primary->width();
    if (!m_isCompact && (available - 8 < block || shown + 1 < natural)) {
        setCompact(true);
    } else if (m_isCompact && block <= available - 30 && natural <= shown - 10) {
        setCompact(false);
    }
}

void TrackEmptyStateView::setCompact(bool compact) {
    m_isCompact = compact;
    // The full block fades but stays laid out, so it can be measured while the symbol shows.
    QPointer<TrackEmptyStateView> self(this);
    fade(this, m_fullLevel, compact ? 0 : 1, [self](double level) {
        if (self) {
            self->m_fullLevel = level;
            self->applyLevels();
        }
    });
    fade(this, m_compactLevel, compact ? 1 : 0, [self](double level) {
        if (self) {
            self->m_compactLevel = level;
            self->applyLevels();
        }
    });
}

void TrackEmptyStateView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(m_viewLevel);
    painter.fillRect(rect(), SystemColors::color(SystemColors::Name::textBackground));
}
