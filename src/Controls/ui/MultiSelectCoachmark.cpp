/*
 * Shows a window-modal hint sheet that fades in and out, until a flag in the user's settings says
 * it was dismissed. showIfNeeded() opens the sheet fully transparent and starts the fade-in from
 * the event loop; the button calls dismiss(), which stores the flag, marks the sheet as closing
 * and accepts it when the fade-out ends. g_liveController is shared by both: it blocks a second
 * sheet and tells dismiss() which one to close.
 */
#include "Controls/ui/MultiSelectCoachmark.h"
#include "Controls/ui/PlainTextLabel.h"

#include "Controls/ui/SymbolImage.h"
#include "Platform/UserDefaults.h"
#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"
#include "Utilities/ui/ZentuBrand.h"

#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A QPointer, so it also turns null when the sheet is destroyed along with its parent window.
QPointer<QDialog> g_liveController;
// A dynamic property on the sheet: dismiss() sets it, and the delayed fade-in reads it.
constexpr const char* kClosingProperty = "zentuCoachmarkClosing";

// The "Got it" button: the brand accent, 40 % when disabled, a darker shade while pressed.
class CoachmarkPrimaryButton : public QPushButton {
public:
    explicit CoachmarkPrimaryButton(const QString& title)
        : QPushButton(title) {
        setFlat(true);
        QFont titleFont = font();
        titleFont.setPixelSize(13);
        titleFont.setWeight(QFont::DemiBold);
        setFont(titleFont);
        setDefault(true); // Return presses it
    }

protected:
    // The style's own button drawing is replaced entirely, so the disabled and pressed states show
    // only through the fill.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = isEnabled() ? ZentuBrand::accent() : SystemColors::withAlpha(ZentuBrand::accent(), 0.4);
        if (isEnabled() && isDown()) {
            fill = ColorShades::darkerShade(ZentuBrand::accent());
        }
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, fill);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

// The accent badge with the double-click pointer symbol.
class CoachmarkBadge : public QWidget {
public:
    CoachmarkBadge() { setFixedSize(56, 56); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, SystemColors::withAlpha(ZentuBrand::accent(), 0.22));
        // The 28 px symbol is centred in the 56 px badge: (56 - 28) / 2 = 14 on each side.
        SymbolImage::paint(painter, QStringLiteral("cursorarrow.click.2"), QRectF(14, 14, 28, 28), Qt::white);
    }
};

} // namespace

// The sheet's content: badge and text on top, the program's name and "Got it" at the bottom.
class CoachmarkContentView : public QWidget {
public:
    CoachmarkContentView() {
        setFixedSize(MultiSelectCoachmark::kWidth, MultiSelectCoachmark::kHeight);
        QLabel* title = makePlainTextLabel(QStringLiteral("How to select multiple clips"), 16,
                                           QFont::DemiBold, SystemColors::label());
        // The keys under their names on this system: Command is Ctrl, the Shift arrow is Shift.
        QLabel* body = makePlainTextLabel(
            QStringLiteral("Hold Ctrl to add or remove a clip.\nHold Shift to select a range."), 13,
            QFont::Normal, SystemColors::secondaryLabel());
        body->setWordWrap(true);
        // Room for two lines and 6 px more: a line spacing of 16 gives a limit of 38. A third line
        // of text would need a larger factor.
        body->setMaximumHeight(QFontMetrics(body->font()).lineSpacing() * 2 + 3 * 2);

        auto* textColumn = new QVBoxLayout;
        textColumn->setSpacing(8);
        textColumn->addWidget(title);
        textColumn->addWidget(body);

        auto* topRow = new QHBoxLayout;
        topRow->setSpacing(16);
        topRow->addWidget(new CoachmarkBadge, 0, Qt::AlignVCenter);
        topRow->addLayout(textColumn, 1);

        QLabel* footer =
            makePlainTextLabel(QStringLiteral("Zentu"), 11, QFont::Medium, SystemColors::tertiaryLabel());
        QFont footerFont = footer->font();
        footerFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        footer->setFont(footerFont);
        primaryButton = new CoachmarkPrimaryButton(QStringLiteral("Got it"));
        primaryButton->setMinimumWidth(110);
        primaryButton->setFixedHeight(28);
        // dismiss() is private and reached through the header's friend declaration. That names a
        // class at global scope, so this one can't move into the unnamed namespace.
        QObject::connect(primaryButton, &QPushButton::clicked, [] { MultiSelectCoachmark::dismiss(); });

        auto* bottomRow = new QHBoxLayout;
        bottomRow->addWidget(footer, 0, Qt::AlignVCenter);
        bottomRow->addStretch(1);
        bottomRow->addWidget(primaryButton, 0, Qt::AlignVCenter);

        // The widgets above were made without a parent; adding their rows to this layout gives
        // them to the view, which then owns them.
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(32, 28, 32, 22);
        layout->setSpacing(16);
        layout->addLayout(topRow);
        layout->addStretch(1);
        layout->addLayout(bottomRow);
    }

    QPushButton* primaryButton = nullptr;

protected:
    // The panel moves when its background is dragged.
    void mousePressEvent(QMouseEvent* event) override {
        // Where the pointer is relative to the window's corner. With the window at (100, 100) and
        // a press at (130, 120) the offset is (30, 20), so moving the pointer to (150, 120) puts
        // the window at (120, 100).
        m_dragOffset = event->globalPosition().toPoint() - window()->pos();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) {
            window()->move(event->globalPosition().toPoint() - m_dragOffset);
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), SystemColors::color(SystemColors::Name::windowBackground));
    }

private:
    QPoint m_dragOffset;
};

namespace {

// Animates the opacity of `content` and then calls `done`. The effect is made once and used again,
// as a widget holds only one. Starting a second fade on it stops the one still running, whose
// `done` is then not called.
void fade(QWidget* content, double from, double to, int durationMs, QEasingCurve::Type curve,
          std::function<void()> done = nullptr) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(content->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(content);
        content->setGraphicsEffect(effect);
    }
    effect->setOpacity(from);
    auto* animation = new QPropertyAnimation(effect, "opacity", content);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(durationMs);
    animation->setEasingCurve(curve);
    if (done) {
        // With `content` as the context, `done` isn't called once the content has been destroyed.
        QObject::connect(animation, &QPropertyAnimation::finished, content, std::move(done));
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

void MultiSelectCoachmark::showIfNeeded(QWidget* view) {
    // A setting that was never stored counts as not dismissed.
    if (Platform::UserDefaults::standard().boolean(kDismissedKey).value_or(false)) {
        return;
    }
    // A view that is itself a window hasn't been placed in one yet, so there is nothing to attach
    // the sheet to.
    if (g_liveController || !view || view->isWindow()) {
        return;
    }
    auto* sheet = new QDialog(view->window(), Qt::Sheet | Qt::FramelessWindowHint);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(QStringLiteral("How to select multiple clips"));
    auto* content = new CoachmarkContentView;
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    sheet->setFixedSize(kWidth, kHeight);
    content->primaryButton->setFocus();
    g_liveController = sheet;
    // However the sheet ends, the next qualifying selection may show it again (unless dismissed).
    QObject::connect(sheet, &QDialog::finished, [] { g_liveController.clear(); });
    // Sets the opacity to 0 before the sheet opens, so that it doesn't flash at full strength
    // ahead of the fade-in.
    fade(content, 0, 0, 1, QEasingCurve::Linear);
    // open() returns at once, unlike exec(), so the timer below can be set; it fires when control
    // is back in the event loop.
    sheet->open();
    QTimer::singleShot(0, content, [content] {
        // A fade-in started after "Got it" would stop the fade-out, and the sheet would never close.
        if (!content->window()->property(kClosingProperty).toBool()) {
            fade(content, 0, 1, 180, QEasingCurve::OutCubic);
        }
    });
}

QDialog* MultiSelectCoachmark::liveController() {
    return g_liveController;
}

void MultiSelectCoachmark::dismiss() {
    // Stored before the fade, so the dismissal counts even if the sheet is destroyed before the
    // fade ends, or if none is on screen.
    Platform::UserDefaults::standard().set(kDismissedKey, true);
    Platform::UserDefaults::standard().sync();
    // The fade's callback keeps its own copy of this pointer, which turns null if the sheet is
    // destroyed before the fade ends.
    QPointer<QDialog> sheet = g_liveController;
    if (!sheet) {
        return;
    }
    sheet->setProperty(kClosingProperty, true);
    auto* content = sheet->findChild<CoachmarkContentView*>();
    if (!content) {
        sheet->accept();
        return;
    }
    fade(content, 1, 0, 150, QEasingCurve::InCubic, [sheet] {
        if (sheet) {
            sheet->accept();
        }
    });
}
