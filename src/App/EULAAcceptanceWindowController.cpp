/*
 * Shows an application-modal panel that asks for agreement to the terms and ends in one of two
 * ways. Ticking the box enables Continue, which records the acceptance in the user defaults,
 * closes the panel and runs the caller's callback. The Quit link, or closing the window without
 * acceptance, runs the terminate step instead. closeEvent() tells the two apart by the stored flag
 * or the one accept() sets, so accept() has to set them before it calls close(). live() is a
 * shared pointer that both clear once the panel is accepted.
 */
#include "App/EULAAcceptanceWindowController.h"

#include "Controls/ui/LinkButton.h"
#include "Controls/ui/PlainTextLabel.h"
#include "Controls/ui/PrimaryButton.h"
#include "Platform/UserDefaults.h"
#include "Utilities/SystemColors.h"
#include "Utilities/ui/ProductLinks.h"
#include "Utilities/ui/ZentuBrand.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

const QString kIntroduction = QStringLiteral(
    "Take a moment to read the Terms of Service and the Privacy Policy below. The Terms cover your "
    "license; the Privacy Policy explains how Zentu handles your data. Both are short and in plain English.");

// A label that reports clicks (the agreement sentence toggles its checkbox).
class ClickableLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClicked;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Counts on release and only inside the label, so a press that is dragged off the text
        // before letting go does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClicked) {
            onClicked();
        }
    }
};

// Adds `kern` pixels between letters, 2.4 for the tagline for instance. label->font() returns the
// font to copy, so the changed copy has to be set again.
QLabel* kernedLabel(const QString& text, int pixelSize, QFont::Weight weight, double kern,
                    const QColor& colour, QWidget* parent) {
    QLabel* label = makePlainTextLabel(text, pixelSize, weight, colour, parent);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, kern);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// The agreement's checkbox, drawn here rather than by the style, whose box on the dark look is a
// dark grey square on the dark grey panel: a light outline, and the accent with a white tick when
// checked.
class AgreementCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;
    // Leaves room for the focus ring. The box is inset by 3.5 on each side, which makes it 15
    // wide; the ring grows it by 2.5 to 20, and half of its 1.5 pen still fits inside the 22.
    QSize sizeHint() const override { return {22, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The whole widget takes the click, as the style's own hit area would follow an indicator that
    // is not drawn here.
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5);
        // The ring is drawn first, so the box outline lies over it.
        if (hasFocus()) {
            painter.setPen(QPen(ZentuBrand::accent(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(-2.5, -2.5, 2.5, 2.5), 5.5, 5.5);
        }
        painter.setPen(QPen(isChecked() ? ZentuBrand::accent() : SystemColors::label(), 1.5));
        painter.setBrush(isChecked() ? QBrush(ZentuBrand::accent()) : QBrush(Qt::NoBrush));
        painter.drawRoundedRect(box, 3.5, 3.5);
        if (isChecked()) {
            QPainterPath tick;
            // The points are fractions of the box, so the tick scales with it. For a 15 wide box
            // starting at 3.5 it runs from (7.1, 11.3) down to (9.95, 14.3) and up to (15.2, 8.0).
            tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
            tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.72);
            tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
            painter.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tick);
        }
    }
};

LinkButton* accentLink(const QString& title, int pixelSize, QWidget* parent) {
    auto* link = new LinkButton(title, parent);
    QFont font = link->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    link->setFont(font);
    QColor resting = ZentuBrand::accent();
    // Slightly transparent at rest, so that the full accent set as hover tint stands out.
    resting.setAlphaF(0.9);
    link->setContentTintColor(resting);
    link->hoverTint = ZentuBrand::accent();
    return link;
}

// Sets no hover tint; a caller that wants one adds it, as buildFooter() does for the maker's link.
LinkButton* footerLink(const QString& title, const QColor& tint, QWidget* parent) {
    auto* link = new LinkButton(title, parent);
    QFont font = link->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    link->setFont(font);
    link->setContentTintColor(tint);
    return link;
}

} // namespace

// Returned by reference so that callers can set or clear it. As a QPointer it also turns null by
// itself when the panel is destroyed.
QPointer<EULAAcceptanceWindowController>& EULAAcceptanceWindowController::live() {
    static QPointer<EULAAcceptanceWindowController> controller;
    return controller;
}

// Builds the whole panel without a parent widget, as a window of its own. Unless replaced, the
// terminate step quits the application.
EULAAcceptanceWindowController::EULAAcceptanceWindowController(std::function<void()> onAccepted)
    : QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , onTerminateRequested([] { QCoreApplication::quit(); })
    , m_onAccepted(std::move(onAccepted)) {
    setWindowTitle(QStringLiteral("Zentu"));
    setWindowModality(Qt::ApplicationModal);
    setFixedWidth(kWidth);

    auto* icon = new QLabel(this);
    const QImage image = ZentuBrand::appIconImage();
    if (!image.isNull()) {
        // Scaled to device pixels to stay sharp: at a ratio of 2 the image is made to fit 128 by
        // 128 and then shown in the label's 64 by 64.
        icon->setPixmap(QPixmap::fromImage(image.scaled(64 * devicePixelRatio(), 64 * devicePixelRatio(),
                                                        Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    // Set even when there is no image, so the header keeps its height.
    icon->setFixedSize(64, 64);
    icon->setScaledContents(true);
    auto* wordmark =
        kernedLabel(QStringLiteral("Zentu"), 36, QFont::DemiBold, 1.2, SystemColors::label(), this);
    auto* tagline = kernedLabel(QStringLiteral("SPORTS VIDEO ANALYSIS FOR COACHES"), 10, QFont::Medium, 2.4,
                                SystemColors::tertiaryLabel(), this);
    auto* header = new QVBoxLayout;
    header->setSpacing(0);
    header->addWidget(icon, 0, Qt::AlignHCenter);
    header->addSpacing(8);
    header->addWidget(wordmark);
    header->addSpacing(4);
    header->addWidget(tagline);

    auto* heading =
        makePlainTextLabel(QStringLiteral("Welcome. A quick housekeeping moment before we start."), 16,
                           QFont::Medium, SystemColors::label(), this);
    heading->setWordWrap(true);
    heading->setAlignment(Qt::AlignHCenter);
    auto* introduction =
        makePlainTextLabel(kIntroduction, 13, QFont::Normal, SystemColors::secondaryLabel(), this);
    introduction->setWordWrap(true);
    introduction->setAlignment(Qt::AlignHCenter);
    introduction->setFixedWidth(460);

    auto* termsLink = accentLink(QStringLiteral("Read Terms of Service →"), 13, this);
    auto* privacyLink = accentLink(QStringLiteral("Read Privacy Policy →"), 13, this);
    connect(termsLink, &QPushButton::clicked, this,
            [] { ProductLinks::open(ProductLinks::kTermsOfServicePage); });
    connect(privacyLink, &QPushButton::clicked, this,
            [] { ProductLinks::open(ProductLinks::kPrivacyPolicyPage); });
    auto* links = new QHBoxLayout;
    links->setSpacing(32);
    links->addStretch();
    links->addWidget(termsLink);
    links->addWidget(privacyLink);
    links->addStretch();

    m_checkbox = new AgreementCheckBox(this);
    // checkboxToggled() uses m_continueButton and m_hint, which are created further down, so the
    // box must not be toggled before they exist.
    connect(m_checkbox, &QCheckBox::toggled, this, [this] { checkboxToggled(); });
    auto* sentence = new ClickableLabel(this);
    sentence->setTextFormat(Qt::PlainText);
    sentence->setText(QStringLiteral("I agree to the Terms of Service and acknowledge the Privacy Policy."));
    QFont sentenceFont = sentence->font();
    sentenceFont.setPixelSize(13);
    sentence->setFont(sentenceFont);
    sentence->setWordWrap(true);
    sentence->setMaximumWidth(480);
    sentence->onClicked = [this] { checkboxLabelClicked(); };
    auto* agreement = new QHBoxLayout;
    agreement->setSpacing(6);
    agreement->addStretch();
    agreement->addWidget(m_checkbox, 0, Qt::AlignVCenter);
    agreement->addWidget(sentence, 0, Qt::AlignVCenter);
    agreement->addStretch();

    m_continueButton = new PrimaryButton(QStringLiteral("Continue"), this);
    m_continueButton->setFixedSize(220, 38);
    // Matches the unticked box; from here on checkboxToggled() keeps the two in step.
    m_continueButton->setEnabled(false);
    connect(m_continueButton, &QPushButton::clicked, this, [this] { continueTapped(); });
    // A click on "Continue" while it is disabled reaches no handler of the button: say why.
    m_continueButton->installEventFilter(this);
    m_hint = makePlainTextLabel(QString(), 12, QFont::Medium, SystemColors::orange(), this);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setFixedHeight(18); // kept in the layout when empty, so the panel never changes size

    auto* body = new QVBoxLayout;
    body->setSpacing(0);
    body->addWidget(heading);
    body->addSpacing(10);
    body->addWidget(introduction, 0, Qt::AlignHCenter);
    body->addSpacing(22);
    body->addLayout(links);
    body->addSpacing(20);
    body->addLayout(agreement);
    body->addSpacing(2);
    body->addWidget(m_hint);
    body->addSpacing(2);
    body->addWidget(m_continueButton, 0, Qt::AlignHCenter);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(36, 36, 20, 16);
    root->setSpacing(0);
    root->addLayout(header);
    root->addSpacing(28);
    root->addLayout(body);
    root->addSpacing(28);
    root->addWidget(buildFooter());
    // With the focus here, the space bar ticks the box at once.
    m_checkbox->setFocus();
}

QWidget* EULAAcceptanceWindowController::buildFooter() {
    auto* footer = new QWidget(this);
    footer->setFixedHeight(18);
    m_quitLink = footerLink(QStringLiteral("Quit"), SystemColors::tertiaryLabel(), footer);
    m_quitLink->setShowsLinkCursor(false);
    // Runs the terminate step directly and does not close the panel first, so closeEvent() plays
    // no part in it.
    connect(m_quitLink, &QPushButton::clicked, this, [this] {
        if (onTerminateRequested) {
            onTerminateRequested();
        }
    });
    auto* builtBy = makePlainTextLabel(QStringLiteral("Built by"), 11, QFont::Normal,
                                       SystemColors::tertiaryLabel(), footer);
    auto* maker = footerLink(ProductLinks::kMakerName, SystemColors::tertiaryLabel(), footer);
    maker->hoverTint = SystemColors::secondaryLabel();
    connect(maker, &QPushButton::clicked, this, [] { ProductLinks::open(ProductLinks::kMakerPage); });
    auto* support = footerLink(ProductLinks::kSupportAddress, SystemColors::tertiaryLabel(), footer);
    connect(support, &QPushButton::clicked, this, [] {
        // The subject is already percent-encoded: %20 stands for a space.
        ProductLinks::open(ProductLinks::supportMailAddress(QStringLiteral("?subject=Zentu%20help")));
    });
    auto* row = new QHBoxLayout(footer);
    // The panel's right margin is 20, and these 16 bring the support link to 36 from the edge,
    // equal to the margin on the left.
    row->setContentsMargins(0, 0, 16, 0);
    row->setSpacing(1);
    row->addWidget(m_quitLink);
    row->addStretch();
    row->addWidget(builtBy);
    row->addWidget(maker);
    row->addStretch();
    row->addWidget(support);
    return footer;
}

void EULAAcceptanceWindowController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // As tall as the wrapped text needs at this width, and no resizing (the window manager then
    // draws no resize handle either). adjustSize() would cap the height at two thirds of the
    // screen and squeeze the text on a small one.
    layout()->activate();
    // Takes the larger of the two heights: with a hint of 520 and 560 needed for the wrapped text,
    // the panel is 560 tall. A layout without height-for-width reports -1, and the hint then wins.
    setFixedSize(kWidth, std::max(layout()->totalSizeHint().height(), layout()->totalHeightForWidth(kWidth)));
}

// Unticking disables Continue again. The hint is cleared only on ticking, when its advice has been
// followed.
void EULAAcceptanceWindowController::checkboxToggled() {
    m_continueButton->setEnabled(m_checkbox->isChecked());
    if (m_checkbox->isChecked())
        m_hint->clear();
}

// Works because the constructor installed this panel as the button's event filter: a filter sees
// the press before the disabled button discards it. The event is passed on, so an enabled button
// clicks as usual.
bool EULAAcceptanceWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_continueButton && event->type() == QEvent::MouseButtonPress &&
        !m_continueButton->isEnabled()) {
        m_hint->setText(QStringLiteral("Tick the box above to agree, then click Continue."));
        m_checkbox->setFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void EULAAcceptanceWindowController::checkboxLabelClicked() {
    // setChecked() emits toggled, so clicking the sentence updates Continue and the hint just as
    // clicking the box does.
    m_checkbox->setChecked(!m_checkbox->isChecked());
}

void EULAAcceptanceWindowController::continueTapped() {
    // The tick is checked again here, so acceptance does not rest on the button's enabled state
    // alone.
    if (m_checkbox->isChecked()) {
        accept();
    }
}

void EULAAcceptanceWindowController::accept() {
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    // Stored and synced before the panel closes and the callback runs, so code started by the
    // callback already finds the acceptance. The time is kept in UTC.
    defaults.set(kAcceptedKey, true);
    defaults.set(kAcceptedAtKey, QDateTime::currentDateTimeUtc());
    defaults.sync();
    // Cleared only if it points to this panel, so another panel's entry is left alone.
    if (live() == this) {
        live().clear();
    }
    // Lets closeEvent() accept the close even if the stored flag does not read back as true.
    m_closingAfterAcceptance = true;
    close();
    // The callback may open windows and tear this panel down: keep it until the callback returns.
    std::function<void()> onAccepted = m_onAccepted;
    // Deferred, because this runs inside the click of a button that the panel owns; deleting at
    // once would destroy the button during its own signal.
    deleteLater();
    if (onAccepted) {
        onAccepted();
    }
}

void EULAAcceptanceWindowController::closeEvent(QCloseEvent* event) {
    // A missing key counts as not accepted. The stored flag is enough by itself, so a panel still
    // open after acceptance was recorded elsewhere closes normally.
    const bool accepted =
        Platform::UserDefaults::standard().boolean(kAcceptedKey).value_or(false) || m_closingAfterAcceptance;
    if (accepted) {
        if (live() == this) {
            live().clear();
        }
        event->accept();
        return;
    }
    // The panel stays open and live() keeps pointing to it; what happens next is up to the
    // terminate step, and without one the panel simply remains.
    event->ignore();
    if (onTerminateRequested) {
        // Queued: the terminate step may tear this panel down, which must not happen inside its
        // own close handling.
        QTimer::singleShot(0, this, [this] {
            // Tested again because the step may have been unset by the time the timer fires. If
            // the panel is destroyed first, the timer's context object is gone and the call is
            // dropped.
            if (onTerminateRequested) {
                onTerminateRequested();
            }
        });
    }
}
