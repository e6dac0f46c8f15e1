/*
 * Keeps at most one label per host, looked up by object name among the host's direct children, so
 * no pointer to it is stored. Showing a message creates that label or reuses it, places it and
 * restarts a timer that hides the label without deleting it. An event filter on the host places it
 * again on resize, and the bottom inset is kept as a property of the host.
 */
#include "Controls/ui/TransientNotice.h"

#include <QEvent>
#include <QVariant>

#include <algorithm>

namespace {

constexpr int kBottomMargin = 24;
constexpr int kSideMargin = 16;
constexpr int kTextPixels = 13;
constexpr const char* kBottomInsetProperty = "transientNoticeBottomInset";

} // namespace

TransientNotice::TransientNotice(QWidget* host)
    : QLabel(host) {
    // The name is both the key of the child lookups and the selector of the style sheet below, so
    // all of them must change together.
    setObjectName(QStringLiteral("transientNotice"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = this->font();
    font.setPixelSize(kTextPixels);
    setFont(font);
    // White on a dark plate reads on any picture (contrast well above 4.5:1).
    setStyleSheet(
        QStringLiteral("QLabel#transientNotice { color: #FFFFFF; background-color: rgba(20, 20, 20, 225);"
                       " border-radius: 8px; padding: 8px 14px; }"));
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kShownMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    host->installEventFilter(this);
}

TransientNotice* TransientNotice::current(const QWidget* host) {
    if (!host)
        return nullptr;
    auto* notice =
        host->findChild<TransientNotice*>(QStringLiteral("transientNotice"), Qt::FindDirectChildrenOnly);
    return notice && !notice->isHidden() ? notice : nullptr;
}

TransientNotice* TransientNotice::show(QWidget* host, const QString& text, int shownMs) {
    if (!host)
        return nullptr;
    auto* notice =
        host->findChild<TransientNotice*>(QStringLiteral("transientNotice"), Qt::FindDirectChildrenOnly);
    if (!notice)
        notice = new TransientNotice(host);
    notice->setText(text);
    notice->place();
    // Qualified because the static show() hides the inherited one that takes no arguments.
    notice->QLabel::show();
    notice->raise();
    notice->m_hideTimer.start(shownMs);
    return notice;
}

void TransientNotice::setBottomInset(QWidget* host, int pixels) {
    if (!host)
        return;
    // Stored on the host, the inset can be set before any notice exists; an unset property reads
    // as 0.
    host->setProperty(kBottomInsetProperty, std::max(0, pixels));
    if (TransientNotice* notice = current(host))
        notice->place();
}

void TransientNotice::place() {
    const QWidget* host = parentWidget();
    const int width = std::max(0, std::min(host->width() - 2 * kSideMargin, 420));
    // The width is fixed first so that adjustSize() finds the height of the wrapped text. A host
    // 300 wide gives 268; one 1000 wide gives the cap of 420.
    setFixedWidth(width);
    adjustSize();
    const int bottomGap = kBottomMargin + host->property(kBottomInsetProperty).toInt();
    move((host->width() - this->width()) / 2, std::max(0, host->height() - height() - bottomGap));
}

bool TransientNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden())
        place();
    return QLabel::eventFilter(watched, event);
}
