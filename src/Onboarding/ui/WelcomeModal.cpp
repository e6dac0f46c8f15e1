/*
 * Builds the welcome panel and decides when it may appear. `showIfNeeded` checks a stored flag and
 * a shared pointer to the live panel, then creates the controller, hands it the command and shows
 * it. Both buttons and Escape end in `dismiss`, which stores the flag, forgets the pointer and
 * closes the panel, and closing deletes it. The key provider has to be installed before the panel
 * is created, since the constructor reads it once.
 */
#include "Onboarding/ui/WelcomeModal.h"

#include "Controls/ui/LinkButton.h"
#include "Controls/ui/PlainTextLabel.h"
#include "Controls/ui/PrimaryButton.h"
#include "Controls/ui/SymbolImage.h"
#include "Platform/UserDefaults.h"
#include "Utilities/SystemColors.h"
#include "Utilities/ui/ProductLinks.h"
#include "Utilities/ui/WindowPlacement.h"
#include "Utilities/ui/ZentuBrand.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

// The one place that remembers the panel. It is a `QPointer`, so it turns null by itself if the
// panel is destroyed another way, for example together with its host window.
QPointer<WelcomeWindowController>& live() {
    static QPointer<WelcomeWindowController> controller;
    return controller;
}

// The step's symbol on a rounded badge of the accent at 22 %.
class SymbolBadge : public QWidget {
public:
    SymbolBadge(const QString& symbol, QWidget* parent)
        : QWidget(parent)
        , m_symbol(symbol) {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor badge = ZentuBrand::accent();
        // Only this local copy is made translucent; the symbol below is drawn with a fresh accent
        // colour.
        badge.setAlphaF(0.22f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(badge);
        painter.drawRoundedRect(rect(), 7, 7);
        // Centres the symbol: (28 - 14) / 2 leaves 7 pixels on each side.
        SymbolImage::paint(painter, m_symbol, QRectF(7, 7, 14, 14), ZentuBrand::accent());
    }

private:
    QString m_symbol;
};

} // namespace

// The custom window flags ask for a title bar without a close button, which leaves the buttons and
// Escape as the ways out.
WelcomeWindowController::WelcomeWindowController(QWidget* host)
    : QDialog(host, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Welcome to Zentu"));
    // The panel has no owner that deletes it when it closes, so it must be created with `new` and
    // not used after `close()`.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* icon = new QLabel(this);
    const QImage image = ZentuBrand::appIconImage();
    // Without an icon image the label stays blank but still takes its 48 × 48 space, so the layout
    // does not change.
    if (!image.isNull()) {
        icon->setPixmap(QPixmap::fromImage(image));
    }
    icon->setFixedSize(48, 48);
    icon->setScaledContents(true);
    auto* title = makePlainTextLabel(QStringLiteral("Welcome to Zentu"), 22, QFont::DemiBold,
                                     SystemColors::label(), this);
    title->setAlignment(Qt::AlignHCenter);

    // The key comes from the menu, so the text names the key that really opens a video.
    const auto& keyProvider = WelcomeModal::openVideoKeyProvider();
    // An empty `std::function` throws when called, hence the test. A provider returning "Ctrl+L"
    // gives "File ▸ Open Video, or press Ctrl+L."; no provider or an empty text gives the sentence
    // without a key.
    const QString openVideoKey = keyProvider ? keyProvider() : QString();
    auto* steps = new QVBoxLayout;
    steps->setSpacing(12);
    steps->addWidget(featureRow(QStringLiteral("play.rectangle.fill"), QStringLiteral("Load a video"),
                                openVideoKey.isEmpty()
                                    ? QStringLiteral("File ▸ Open Video.")
                                    : QStringLiteral("File ▸ Open Video, or press %1.").arg(openVideoKey)));
    steps->addWidget(featureRow(QStringLiteral("tag.fill"), QStringLiteral("Tag the game as you watch"),
                                QStringLiteral("Use tag buttons and labels to mark events.")));
    steps->addWidget(
        featureRow(QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("Build the Stack"),
                   QStringLiteral("Send clips from Track to Stack via = key or edit bar. Edit. Export.")));
    auto* stepsHolder = new QWidget(this);
    stepsHolder->setFixedWidth(360);
    // Installing the layout also moves the rows, created as children of the panel, under this
    // holder.
    stepsHolder->setLayout(steps);
    steps->setContentsMargins(0, 0, 0, 0);

    m_notNowButton = new LinkButton(QStringLiteral("Not now"), this);
    m_notNowButton->setShowsLinkCursor(false);
    m_notNowButton->setContentTintColor(SystemColors::secondaryLabel());
    QFont notNowFont = m_notNowButton->font();
    notNowFont.setPixelSize(12);
    notNowFont.setWeight(QFont::Normal);
    m_notNowButton->setFont(notNowFont);
    // Push buttons in a dialog are auto-default unless told otherwise; switching it off keeps
    // Enter from choosing "Not now" as the default button.
    m_notNowButton->setAutoDefault(false);
    connect(m_notNowButton, &QPushButton::clicked, this, [] { WelcomeModal::dismiss(); });

    m_primaryButton = new PrimaryButton(QStringLiteral("Open Video"), this);
    m_primaryButton->setMinimumWidth(130);
    m_primaryButton->setFixedHeight(32);
    connect(m_primaryButton, &QPushButton::clicked, this, [this] {
        // Copied to a local first, because `dismiss` closes the panel and so schedules the
        // deletion of the member.
        std::function<void()> openVideo = onOpenVideo;
        WelcomeModal::dismiss();
        if (openVideo) {
            // The context object is the application, not the panel: a timer tied to the panel
            // would be dropped once the panel is deleted, and the command would not run.
            QTimer::singleShot(0, qApp, openVideo); // after the panel has gone
        }
    });
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    buttons->addStretch();
    buttons->addWidget(m_notNowButton);
    buttons->addWidget(m_primaryButton);
    auto* buttonsHolder = new QWidget(this);
    buttonsHolder->setFixedWidth(360);
    buttonsHolder->setLayout(buttons);
    buttons->setContentsMargins(0, 0, 0, 0);

    auto* main = new QVBoxLayout;
    main->setSpacing(0);
    main->addWidget(icon, 0, Qt::AlignHCenter);
    main->addSpacing(12);
    main->addWidget(title);
    main->addSpacing(22);
    main->addWidget(stepsHolder, 0, Qt::AlignHCenter);
    main->addSpacing(20);
    main->addWidget(buttonsHolder, 0, Qt::AlignHCenter);

    auto* root = new QVBoxLayout(this);
    // As large as its content and no larger: a panel the user cannot resize, so the window manager
    // draws no resize strip along its bottom.
    root->setSizeConstraint(QLayout::SetFixedSize);
    root->setContentsMargins(56, 28, 56, 16);
    root->setSpacing(0);
    root->addLayout(main);
    root->addSpacing(16);
    root->addWidget(buildFooter());
    m_primaryButton->setFocus();
}

// Builds one step: badge on the left, title over detail on the right. The order of the calls
// matters, since each one appends its detail label and `stepDetail` finds it by that position.
QWidget* WelcomeWindowController::featureRow(const QString& symbol, const QString& title,
                                             const QString& detail) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new SymbolBadge(symbol, row), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(makePlainTextLabel(title, 13, QFont::DemiBold, SystemColors::label(), row));
    QLabel* detailLabel = makePlainTextLabel(detail, 11, QFont::Normal, SystemColors::secondaryLabel(), row);
    detailLabel->setWordWrap(true);
    // A line spacing of 14 pixels gives a limit of 30. Text that wraps to a third line is cut off,
    // so keep the details short.
    detailLabel->setMaximumHeight(detailLabel->fontMetrics().lineSpacing() * 2 + 2); // at most two lines
    // The vector does not own the labels; they belong to the row and live as long as the panel.
    m_details.push_back(detailLabel);
    texts->addWidget(detailLabel);
    // The stretch gives the texts whatever the badge and the gap leave: 360 - 28 - 12 = 320
    // pixels.
    layout->addLayout(texts, 1);
    return row;
}

QWidget* WelcomeWindowController::buildFooter() {
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(makePlainTextLabel(QStringLiteral("Built by"), 11, QFont::Normal,
                                      SystemColors::tertiaryLabel(), footer));
    auto* maker = new LinkButton(ProductLinks::kMakerName, footer);
    QFont small = maker->font();
    small.setPixelSize(11);
    small.setWeight(QFont::Medium);
    maker->setFont(small);
    QColor makerTint = SystemColors::label();
    // Slightly faded at rest, so that the full label colour on hover is visible as a change.
    makerTint.setAlphaF(0.75f);
    maker->setContentTintColor(makerTint);
    maker->hoverTint = SystemColors::label();
    maker->setAutoDefault(false);
    connect(maker, &QPushButton::clicked, this, [] { ProductLinks::open(ProductLinks::kMakerPage); });
    auto* support = new LinkButton(ProductLinks::kSupportAddress, footer);
    support->setFont(small);
    support->setContentTintColor(SystemColors::tertiaryLabel());
    support->hoverTint = SystemColors::secondaryLabel();
    support->setAutoDefault(false);
    connect(support, &QPushButton::clicked, this, [] {
        // The text becomes part of a mail URL, so the space in the subject is already
        // percent-encoded.
        ProductLinks::open(ProductLinks::supportMailAddress(QStringLiteral("?subject=Zentu%20support")));
    });
    row->addWidget(maker);
    // Pushes the maker link to the left edge and the support link to the right.
    row->addStretch();
    row->addWidget(support);
    footer->setFixedWidth(360);
    // The footer has a fixed width, so an outer widget is returned that can fill the row and keep
    // it centred.
    auto* holder = new QWidget(this);
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(footer, 0, Qt::AlignHCenter);
    return holder;
}

// An index out of range, such as -1 or 3 with the three steps built above, yields an empty string.
QString WelcomeWindowController::stepDetail(int index) const {
    return index >= 0 && index < int(m_details.size()) ? m_details[size_t(index)]->text() : QString();
}

void WelcomeWindowController::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // The base class would answer Escape with `reject()`, which does not store the dismissal.
        // Clicking the button runs the same path as the mouse.
        m_notNowButton->click(); // "Not now" answers Escape; the panel has no other way to close
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace WelcomeModal {

// Returns a reference, so the caller installs a provider by assigning to it. The static is created
// on first use and does not depend on the start-up order of other globals.
std::function<QString()>& openVideoKeyProvider() {
    static std::function<QString()> provider;
    return provider;
}

// Turns null as soon as `dismiss` begins closing the panel, even if the widget itself is deleted a
// little later.
WelcomeWindowController* liveController() {
    return live().data();
}

void showIfNeeded(QWidget* host, std::function<void()> openVideo) {
    // A flag that was never stored counts as false, so the first run shows the panel. On this
    // early return `openVideo` is discarded, also when a panel is already up.
    if (Platform::UserDefaults::standard().boolean(kDismissedKey).value_or(false) || live()) {
        return;
    }
    auto* controller = new WelcomeWindowController(host);
    controller->onOpenVideo = std::move(openVideo);
    live() = controller;
    if (host != nullptr) {
        controller->setWindowModality(Qt::WindowModal);
        // `open()` returns at once rather than waiting for an answer, so the outcome arrives
        // through the button handlers.
        controller->open();
    } else {
        controller->show();
        // Comes after `show()`, when the fixed-size layout has given the panel its final size.
        WindowPlacement::centreOnScreen(controller);
    }
}

void dismiss() {
    // Stored even when no panel is up, so calling this beforehand keeps the panel from appearing
    // at all.
    Platform::UserDefaults::standard().set(kDismissedKey, true);
    if (WelcomeWindowController* controller = live().data()) {
        // Forgotten before closing, so a nested call to `dismiss` finds no panel and does not
        // close it twice.
        live().clear();
        controller->close(); // deletes itself
    }
}

} // namespace WelcomeModal
