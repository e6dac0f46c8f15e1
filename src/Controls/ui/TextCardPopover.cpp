#include "Controls/ui/TextCardPopover.h"
#include "Controls/ui/PlainTextLabel.h"

#include "Controls/PopoverPlacement.h"
#include "Utilities/AppColors.h"
#include "Utilities/SystemColors.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace {

TextCardPopover* g_shared = nullptr;

QColor grey(double white) {
    return QColor::fromRgbF(static_cast<float>(white), static_cast<float>(white), static_cast<float>(white),
                            1.0f);
}

// The card's window: a popup that closes on a click outside and reports when it has closed.
class CardPopup : public QWidget {
public:
    explicit CardPopup(QWidget* parent)
        : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
        setAttribute(Qt::WA_DeleteOnClose);
    }
    // Reported while this is still a whole CardPopup (QObject::destroyed comes only after its own
    // destructor has run), so the owner lets go of it before it dies.
    ~CardPopup() override {
        if (auto destroying = std::exchange(onDestroying, nullptr)) {
            destroying(this);
        }
    }
    std::function<void(QWidget*)> onClosed;
    std::function<void(QWidget*)> onDestroying;
    double underlineTop = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), AppColors::chrome());
        painter.fillRect(
            QRectF(TextCardPopover::kInset, underlineTop, width() - 2 * TextCardPopover::kInset, 1.5),
            SystemColors::accent());
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        if (auto closed = std::exchange(onClosed, nullptr)) {
            closed(this);
        }
    }
};

} // namespace

void TextCardPopover::CardTextField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (onCancel) {
            onCancel();
        }
        return;
    }
    QLineEdit::keyPressEvent(event);
}

TextCardPopover& TextCardPopover::shared() {
    if (!g_shared) {
        g_shared = new TextCardPopover();
        g_shared->setParent(QCoreApplication::instance());
    }
    return *g_shared;
}

void TextCardPopover::show(QWidget* view, const Request& request,
                           std::function<void(std::optional<QString>)> onCommit) {
    if (m_popover) {
        close(Outcome::discard);
    }
    m_commit = std::move(onCommit);
    m_outcome.reset();
    m_commitsOnDismiss = request.commitsOnDismiss;

    // A window of its own rather than a child of the view: a commit callback that deletes the view
    // must not delete the card while it is still closing.
    auto* card = new CardPopup(nullptr);
    card->setPalette(view->palette());
    card->createWinId();
    if (QWidget* viewWindow = view->window(); viewWindow && card->windowHandle()) {
        card->windowHandle()->setTransientParent(viewWindow->windowHandle());
    }
    QLabel* caption = makePlainTextLabel(request.caption.toUpper(), 10, QFont::DemiBold, grey(0.62), card);
    caption->adjustSize();
    auto* field = new CardTextField(card);
    field->setPlaceholderText(request.placeholder);
    field->setText(request.text.value_or(QString()));
    QFont fieldFont = field->font();
    fieldFont.setPixelSize(std::max(1, static_cast<int>(std::lround(request.textSize))));
    field->setFont(fieldFont);
    field->setFrame(false);
    field->setTextMargins(0, 0, 0, 0);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    QPalette fieldPalette = field->palette();
    fieldPalette.setColor(QPalette::Text, grey(0.94));
    field->setPalette(fieldPalette);
    QLabel* hint = makePlainTextLabel(request.hint, 10, QFont::Normal, grey(0.45), card);
    hint->adjustSize();

    // Stacked from the bottom: hint 12 px up, then 10 px, the 1.5 px underline, 4 px, the field,
    // 6 px, the caption and a 12 px top margin.
    const QFontMetricsF metrics(fieldFont);
    const double fieldHeight = std::ceil(metrics.ascent() + metrics.descent());
    const double hintBottom = 12;
    const double underlineBottom = hintBottom + hint->height() + 10;
    const double fieldBottom = underlineBottom + 1.5 + 4;
    const double captionBottom = fieldBottom + fieldHeight + 6;
    const int cardHeight = static_cast<int>(std::ceil(captionBottom + caption->height() + 12));
    const auto topOf = [cardHeight](double bottom, double height) {
        return static_cast<int>(std::lround(cardHeight - bottom - height));
    };
    const int innerWidth = request.width - 2 * kInset;
    caption->move(kInset, topOf(captionBottom, caption->height()));
    field->setGeometry(kInset, topOf(fieldBottom, fieldHeight), innerWidth, static_cast<int>(fieldHeight));
    card->underlineTop = cardHeight - underlineBottom - 1.5;
    hint->move(kInset, topOf(hintBottom, hint->height()));
    card->resize(request.width, cardHeight);

    connect(field, &QLineEdit::returnPressed, this, &TextCardPopover::fieldCommitted);
    field->onCancel = [self = QPointer<TextCardPopover>(this)] {
        if (self) {
            self->close(Outcome::discard);
        }
    };
    card->onClosed = [this](QWidget* popover) { popoverDidClose(popover); };
    // A card whose view goes away goes with it, without committing.
    card->onDestroying = [this](QWidget* popover) {
        if (popover == m_popover) {
            reset();
        }
    };
    connect(view, &QObject::destroyed, card, [self = QPointer<TextCardPopover>(this), card] {
        if (self && card == self->m_popover) {
            self->reset(); // nothing is committed
        }
        card->hide(); // a no-op while it is already closing
        card->deleteLater();
    });
    m_popover = card;
    m_field = field;

    const QRect anchor = request.relativeTo.value_or(view->rect());
    const QRect globalAnchor(view->mapToGlobal(anchor.topLeft()), anchor.size());
    QScreen* screen = view->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    card->setGeometry(PopoverPlacement::aboveOrBelow(
        card->size(), globalAnchor, available, PopoverPlacement::kGap, request.keptWithin.value_or(QRect())));
    card->show();
    card->activateWindow();
    field->setFocus(Qt::PopupFocusReason);
    field->selectAll();
}

void TextCardPopover::fieldCommitted() {
    close(Outcome::commit);
}

void TextCardPopover::close(Outcome outcome) {
    if (!m_popover) {
        return;
    }
    m_outcome = outcome;
    QPointer<QWidget> popover = m_popover;
    if (!m_closing.contains(popover)) {
        m_closing << popover;
    }
    popover->close();
}

void TextCardPopover::popoverDidClose(QWidget* popover) {
    m_closing.removeIf(
        [popover](const QPointer<QWidget>& entry) { return entry.isNull() || entry == popover; });
    if (popover != m_popover) {
        return; // a card that a newer one replaced
    }
    const Outcome outcome = m_outcome.value_or(m_commitsOnDismiss ? Outcome::commit : Outcome::discard);
    if (outcome == Outcome::commit && m_commit && m_field) {
        const QString text = m_field->text().trimmed();
        auto commit = std::move(m_commit);
        reset();
        // The card is idle again, so the callback may show a new one at once. It may also delete the
        // view the card was shown beside: the card belongs to no view, so it finishes its hide.
        commit(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
        return;
    }
    reset();
}

TextCardPopover::~TextCardPopover() {
    reset();
}

void TextCardPopover::reset() {
    if (auto* card = static_cast<CardPopup*>(m_popover.data())) {
        card->onClosed = nullptr;
        card->onDestroying = nullptr;
    }
    m_popover.clear();
    m_field.clear();
    m_commit = nullptr;
    m_outcome.reset();
    m_commitsOnDismiss = true;
}
