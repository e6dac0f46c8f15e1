#include "Track/ui/TrackEmptyStateView.h"

#include "Controls/ui/SymbolImage.h"
#include "Utilities/SystemColors.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kFilmSymbol = QStringLiteral("film");
const QString kReopenSymbol = QStringLiteral("arrow.uturn.left.circle");
constexpr int kSymbolSize = 48;
constexpr int kFadeMilliseconds = 150;

QLabel* emptyStateLabel(QWidget* parent, int pixelSize, QFont::Weight weight, const QColor& color,
                        int maxLines) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(maxLines > 1);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setMaximumHeight(QFontMetrics(font).lineSpacing() * maxLines + 2);
    return label;
}

void fade(QGraphicsOpacityEffect* effect, double to, int milliseconds, std::function<void()> done = nullptr) {
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(to);
    if (done) {
        QObject::connect(animation, &QPropertyAnimation::finished, effect, std::move(done));
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
// Stopping (not finishing) a fade skips its completion; it deletes itself when stopped.
void stopFades(QGraphicsOpacityEffect* effect) {
    for (QPropertyAnimation* animation : effect->findChildren<QPropertyAnimation*>()) {
        animation->stop();
    }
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
    , m_primary(emptyStateLabel(m_full, 18, QFont::Medium, SystemColors::color(SystemColors::Name::label), 1))
    , m_secondary(emptyStateLabel(m_full, 13, QFont::Normal,
                                  SystemColors::color(SystemColors::Name::secondaryLabel), 3))
    , m_divider(new QWidget(m_full))
    , m_instruction(emptyStateLabel(m_full, 11, QFont::Medium, SystemColors::accent(), 2))
    , m_compactIcon(new Symbol(this, this))
    , m_fullOpacity(new QGraphicsOpacityEffect(m_full))
    , m_compactOpacity(new QGraphicsOpacityEffect(m_compactIcon))
    , m_viewOpacity(new QGraphicsOpacityEffect(this)) {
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
    m_fullOpacity->setOpacity(1);
    m_compactIcon->setGraphicsEffect(m_compactOpacity);
    m_compactOpacity->setOpacity(0); // the full presentation shows first
    setGraphicsEffect(m_viewOpacity);
    m_viewOpacity->setOpacity(1);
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

void TrackEmptyStateView::showWithAnimation() {
    show();
    if (!window()->isVisible()) {
        m_viewOpacity->setOpacity(1);
        return;
    }
    m_viewOpacity->setOpacity(0);
    fade(m_viewOpacity, 1, kFadeMilliseconds);
}

void TrackEmptyStateView::hideWithAnimation(std::function<void()> completion) {
    if (!window()->isVisible()) {
        hide();
        m_viewOpacity->setOpacity(0);
        if (completion) {
            completion();
        }
        return;
    }
    QPointer<TrackEmptyStateView> self(this);
    fade(m_viewOpacity, 0, kFadeMilliseconds, [self, completion] {
        if (self) {
            self->hide();
        }
        if (completion) {
            completion();
        }
    });
}

void TrackEmptyStateView::showImmediately() {
    stopFades(m_viewOpacity);
    show();
    m_viewOpacity->setOpacity(1);
}

void TrackEmptyStateView::hideImmediately() {
    stopFades(m_viewOpacity);
    hide();
    m_viewOpacity->setOpacity(0);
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
    fade(m_fullOpacity, compact ? 0 : 1, kFadeMilliseconds);
    fade(m_compactOpacity, compact ? 1 : 0, kFadeMilliseconds);
}

void TrackEmptyStateView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), SystemColors::color(SystemColors::Name::textBackground));
}
