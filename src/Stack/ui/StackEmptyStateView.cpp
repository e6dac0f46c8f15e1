#include "Stack/ui/StackEmptyStateView.h"

#include "Controls/ShortcutText.h"
#include "Controls/ui/PlainTextLabel.h"
#include "Controls/ui/SymbolImage.h"
#include "Utilities/SystemColors.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int emptyStateIconSize = 48;
constexpr int emptyStateFadeMs = 150;

void emptyStateFade(QGraphicsOpacityEffect* effect, double to) {
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(emptyStateFadeMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QColor emptyStateRestingTint() {
    return SystemColors::color(SystemColors::Name::secondaryLabel);
}
} // namespace

StackEmptyStateView::Icon::Icon(StackEmptyStateView* owner, QWidget* parent)
    : QWidget(parent)
    , m_owner(owner)
    , m_backButton(new QPushButton(this)) {
    setFixedSize(emptyStateIconSize, emptyStateIconSize);
    tint.setTarget(emptyStateRestingTint());
    // An invisible click area over the icon.
    m_backButton->setFlat(true);
    m_backButton->setFocusPolicy(Qt::NoFocus);
    m_backButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    m_backButton->hide();
    QObject::connect(m_backButton, &QPushButton::clicked, owner, [owner] { owner->handleBackIconClick(); });
}

void StackEmptyStateView::Icon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    SymbolImage::paint(painter, symbolName, QRectF(rect()), tint.shown());
}

void StackEmptyStateView::Icon::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_backButton->setGeometry(rect());
}

void StackEmptyStateView::Icon::enterEvent(QEnterEvent*) {
    if (m_owner->m_mode != Mode::newStackBack) {
        return;
    }
    tint.setTarget(SystemColors::color(SystemColors::Name::label));
    setCursor(Qt::PointingHandCursor); // the widget's own cursor: nothing to balance
}

void StackEmptyStateView::Icon::leaveEvent(QEvent*) {
    tint.setTarget(emptyStateRestingTint());
    unsetCursor();
}

StackEmptyStateView::StackEmptyStateView(QWidget* parent)
    : QWidget(parent) {
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    setSizePolicy(policy);
    setupFullContainer();
    m_compactIconView = new Icon(this, this);
    m_compactOpacity = new QGraphicsOpacityEffect(m_compactIconView);
    m_compactOpacity->setOpacity(0); // the full form shows first
    m_compactIconView->setGraphicsEffect(m_compactOpacity);
    update(Mode::noVideo);
}

void StackEmptyStateView::setupFullContainer() {
    m_fullContainer = new QWidget(this);
    m_iconView = new Icon(this, m_fullContainer);
    m_primaryLabel = makeCentredTextLabel(m_fullContainer, 18, QFont::Medium,
                                          SystemColors::color(SystemColors::Name::label), 1);
    m_secondaryLabel = makeCentredTextLabel(m_fullContainer, 13, QFont::Normal, emptyStateRestingTint(), 3);
    m_dividerView = new QWidget(m_fullContainer);
    m_dividerView->setFixedSize(120, 1);
    QColor divider = SystemColors::color(SystemColors::Name::separator);
    divider.setAlphaF(0.4f);
    QPalette palette = m_dividerView->palette();
    palette.setColor(QPalette::Window, divider);
    m_dividerView->setPalette(palette);
    m_dividerView->setAutoFillBackground(true);
    m_menuInstructionLabel =
        makeCentredTextLabel(m_fullContainer, 11, QFont::Medium, SystemColors::accent(), 2);

    auto* layout = new QVBoxLayout(m_fullContainer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_iconView, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(m_primaryLabel);
    layout->addSpacing(8);
    layout->addWidget(m_secondaryLabel);
    layout->addSpacing(16);
    layout->addWidget(m_dividerView, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(m_menuInstructionLabel);
    m_fullOpacity = new QGraphicsOpacityEffect(m_fullContainer);
    m_fullOpacity->setOpacity(1);
    m_fullContainer->setGraphicsEffect(m_fullOpacity);
}

void StackEmptyStateView::update(Mode mode) {
    m_mode = mode;
    const QString stackSymbol = QStringLiteral("square.3.stack.3d");
    QString symbol = stackSymbol;
    QString description = QStringLiteral("Stack");
    switch (mode) {
    case Mode::noVideo:
        m_primaryLabel->setText(QStringLiteral("No Video Loaded"));
        m_secondaryLabel->setText(QStringLiteral("Load a video before stacking clips for comparison."));
        m_menuInstructionLabel->setText(QStringLiteral("Waiting for video..."));
        break;
    case Mode::emptyStack:
        m_primaryLabel->setText(QStringLiteral("Stack"));
        m_secondaryLabel->setText(QStringLiteral("Select a tag on Track and press ") +
                                  ShortcutText::displayText(QStringLiteral("=")) +
                                  QStringLiteral(" to add it here."));
        m_menuInstructionLabel->setText(QStringLiteral("Press ") +
                                        ShortcutText::displayText(QStringLiteral("]")) +
                                        QStringLiteral(" to insert a stop frame at playhead"));
        break;
    case Mode::newStackBack:
        m_primaryLabel->setText(QStringLiteral("Stack"));
        m_secondaryLabel->setText(
            QStringLiteral("This stack is empty. Add a clip from Track to start building it."));
        m_menuInstructionLabel->setText(
            QStringLiteral("Click the arrow above to return to your previous stack"));
        symbol = QStringLiteral("arrow.uturn.left.circle");
        description = QStringLiteral("Go back to previous stack");
        break;
    }
    const bool showsBack = mode == Mode::newStackBack;
    for (Icon* icon : {m_iconView, m_compactIconView}) {
        icon->symbolName = symbol;
        icon->setAccessibleName(description);
        icon->backButton()->setVisible(showsBack);
        if (!showsBack) {
            // Nothing to click any more: the icon rests even while the pointer stays on it.
            icon->tint.setTarget(emptyStateRestingTint());
            icon->unsetCursor();
        }
        icon->QWidget::update();
    }
    placeViews();
}

void StackEmptyStateView::handleBackIconClick() {
    if (m_mode == Mode::newStackBack && onBackClicked) {
        onBackClicked();
    }
}

void StackEmptyStateView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_isReadyForCompactCheck) {
        // The form is chosen only once the first layout in a window is done.
        QTimer::singleShot(0, this, [this] {
            m_isReadyForCompactCheck = true;
            updateForm();
        });
    }
}

void StackEmptyStateView::placeViews() {
    const int maxWidth = int(width() * 0.8);
    const QSize hint = m_fullContainer->sizeHint();
    const int containerWidth = std::max(0, std::min(hint.width(), maxWidth));
    const int heightForWidth = m_fullContainer->heightForWidth(containerWidth);
    const int containerHeight = heightForWidth > 0 ? heightForWidth : hint.height();
    m_fullContainer->setGeometry((width() - containerWidth) / 2, (height() - containerHeight) / 2,
                                 containerWidth, containerHeight);
    m_compactIconView->move((width() - emptyStateIconSize) / 2, (height() - emptyStateIconSize) / 2);
}

void StackEmptyStateView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeViews();
    updateForm();
}

void StackEmptyStateView::updateForm() {
    if (width() <= 0 || height() <= 0 || !m_isReadyForCompactCheck) {
        return;
    }
    const int available = height();
    const int block = m_fullContainer->height();
    const int needed = m_primaryLabel->sizeHint().width();
    const int shown = m_primaryLabel->width();
    if (!m_isCompact && (block > available - 8 || needed > shown + 1)) {
        setCompact(true);
    } else if (m_isCompact && block <= available - 30 && needed <= shown - 10) {
        setCompact(false);
    }
}

void StackEmptyStateView::setCompact(bool compact) {
    m_isCompact = compact;
    // The full block fades but stays laid out, so it is measured in both forms.
    emptyStateFade(m_fullOpacity, compact ? 0 : 1);
    emptyStateFade(m_compactOpacity, compact ? 1 : 0);
}

void StackEmptyStateView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), SystemColors::color(SystemColors::Name::textBackground));
}
