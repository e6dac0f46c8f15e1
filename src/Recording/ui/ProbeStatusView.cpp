/*
 * Shows one state of a stream check at a time as a mark beside a text. The four public setters
 * each build escaped rich text and hand it, with its plain form, to one private method that
 * switches spinner, icon, timer and visibility together. Clearing goes its own way and hides the
 * whole widget. What is shown and the plain text are stored, while the mark and the spinning are
 * read back from the label and the timer.
 */
#include "Recording/ui/ProbeStatusView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace {
constexpr int kIconColumn = 18;
const QString kGood = QStringLiteral("#6bc287");
const QString kBad = QStringLiteral("#e57370");
// Quarter turns of the spinner glyph.
const QString kSpinnerFrames = QStringLiteral("\u25D0\u25D3\u25D1\u25D2");
// The secondary and tertiary label colours of the widget's palette, as rich text takes them.
QString secondaryColour(const QWidget* widget) {
    return widget->palette().color(QPalette::PlaceholderText).name();
}
// The alpha is set to 0.7 outright, whatever the palette's own was, and HexArgb writes it in front
// as #AARRGGBB; the plain name() used above would drop it.
QString tertiaryColour(const QWidget* widget) {
    QColor colour = widget->palette().color(QPalette::PlaceholderText);
    colour.setAlphaF(0.7);
    return colour.name(QColor::HexArgb);
}
} // namespace

ProbeStatusView::ProbeStatusView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("probeStatus"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_spinner = new QLabel(this);
    m_spinner->setFixedWidth(kIconColumn);
    m_spinner->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_icon = new QLabel(this);
    m_icon->setFixedWidth(kIconColumn);
    m_icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont iconFont = m_icon->font();
    iconFont.setPointSize(12);
    iconFont.setWeight(QFont::DemiBold);
    m_icon->setFont(iconFont);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("probeStatusText"));
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_spinner, 0, Qt::AlignTop);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_label, 1);
    m_spinTimer = new QTimer(this);
    m_spinTimer->setInterval(120);
    connect(m_spinTimer, &QTimer::timeout, this, [this] {
        // Wraps over the four glyphs: step 3 goes to (3 + 1) % 4 = 0, so a full turn takes 4 x 120
        // ms = 480 ms.
        m_spinStep = (m_spinStep + 1) % kSpinnerFrames.size();
        m_spinner->setText(kSpinnerFrames.at(m_spinStep));
    });
    // Runs last because it uses the timer and all three labels.
    clear();
}

void ProbeStatusView::show(Shown shown, const QString& mark, const QString& plainText,
                           const QString& richText) {
    m_shown = shown;
    m_plainText = plainText;
    const bool spinning = shown == Shown::checking || shown == Shown::waiting;
    m_spinner->setVisible(spinning);
    m_icon->setVisible(!spinning);
    if (spinning) {
        // The step is kept between calls, so going from checking to waiting carries on from the
        // same glyph instead of jumping back to the first.
        m_spinner->setText(kSpinnerFrames.at(m_spinStep));
        m_spinTimer->start();
    } else {
        m_spinTimer->stop();
    }
    m_icon->setText(mark);
    // Every state but success gets the red; while spinning this does not show, as the icon is
    // hidden and its mark empty.
    m_icon->setStyleSheet(QStringLiteral("color: %1;").arg(shown == Shown::success ? kGood : kBad));
    m_label->setTextFormat(Qt::RichText);
    m_label->setText(richText);
    setVisible(shown != Shown::nothing);
}

void ProbeStatusView::showChecking(const QString& text) {
    show(Shown::checking, QString(), text,
         QStringLiteral("<span style=\"color:%1\">%2</span>")
             .arg(secondaryColour(this), text.toHtmlEscaped()));
}

void ProbeStatusView::showSuccess(const QString& text) {
    show(Shown::success, QStringLiteral("\u2713"), text,
         QStringLiteral("<span style=\"color:%1\">%2</span>")
             .arg(secondaryColour(this), text.toHtmlEscaped()));
}

void ProbeStatusView::showFailure(const QString& text) {
    QString html = text.toHtmlEscaped();
    // Done after the escaping, which would otherwise turn the break tags into visible text.
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    show(Shown::failure, QStringLiteral("!"), text,
         QStringLiteral("<span style=\"color:%1\">%2</span>").arg(kBad, html));
}

void ProbeStatusView::showWaiting(const QString& headline, const QString& reason, const QString& meta) {
    // Both places are filled by one two-argument arg() call, so a "%1" inside a headline or reason
    // stays as it is; chained single calls would replace it.
    const QString paragraph = QStringLiteral("<p style=\"margin-top:0; margin-bottom:4px; color:%1\">%2</p>");
    const QString secondary = secondaryColour(this);
    const QString rich = paragraph.arg(secondary, headline.toHtmlEscaped()) +
                         paragraph.arg(secondary, reason.toHtmlEscaped()) +
                         QStringLiteral("<p style=\"margin:0; font-size:small; color:%1\">%2</p>")
                             .arg(tertiaryColour(this), meta.toHtmlEscaped());
    show(Shown::waiting, QString(), headline + u'\n' + reason + u'\n' + meta, rich);
}

void ProbeStatusView::clear() {
    m_shown = Shown::nothing;
    m_plainText.clear();
    m_spinTimer->stop();
    m_spinner->clear();
    m_spinner->hide();
    m_icon->clear();
    m_label->clear();
    hide();
}

QString ProbeStatusView::mark() const {
    return m_icon->text();
}

bool ProbeStatusView::isSpinning() const {
    return m_spinTimer->isActive();
}
