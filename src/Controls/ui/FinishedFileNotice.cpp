/*
 * Shows a notice at the bottom of a host widget that tells where finished files are and can hand
 * them to a callback. show() finds an existing notice among the host's direct children or creates
 * one, fills it, places it and starts the hide timer. Closing and timing out merely hide it, so
 * the same object serves the next call. Hovering stops the timer, and a resize of the host places
 * a visible notice again.
 */
#include "Controls/ui/FinishedFileNotice.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kNoticeBottomMargin = 24;
constexpr int kNoticeSideMargin = 16;
constexpr int kNoticeMaxWidth = 560;
// This name is both the lookup key for findChild() and the selector in the style sheet below, so
// the two must change together.
const QString kNoticeName = QStringLiteral("finishedFileNotice");

QString folderOf(const QUrl& file) {
    return QDir::toNativeSeparators(QFileInfo(file.toLocalFile()).absolutePath());
}

} // namespace

FinishedFileNotice::FinishedFileNotice(QWidget* host)
    : QFrame(host) {
    setObjectName(kNoticeName);
    // White on a dark plate reads over any picture.
    setStyleSheet(QStringLiteral(
        "QFrame#finishedFileNotice { background-color: rgba(20, 20, 20, 235); border-radius: 8px; }"
        "QFrame#finishedFileNotice QLabel { color: #FFFFFF; background: transparent; }"));
    auto* text = new QVBoxLayout();
    text->setSpacing(2);
    m_headline = new QLabel(this);
    m_headline->setTextFormat(Qt::PlainText);
    QFont bold = m_headline->font();
    bold.setPixelSize(13);
    bold.setBold(true);
    m_headline->setFont(bold);
    m_detail = new QLabel(this);
    m_detail->setTextFormat(Qt::PlainText); // file and folder names are the user's text
    m_detail->setWordWrap(true);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont plain = m_detail->font();
    plain.setPixelSize(12);
    m_detail->setFont(plain);
    text->addWidget(m_headline);
    text->addWidget(m_detail);

    m_showButton = new QPushButton(QStringLiteral("Show in Folder"), this);
    // Without a focus policy, clicking a button leaves the keyboard focus where it was.
    m_showButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton = new QPushButton(QStringLiteral("✕"), this);
    m_closeButton->setToolTip(QStringLiteral("Close"));
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setFlat(true);
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton { color: #FFFFFF; padding: 2px 6px; }"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 8, 8);
    row->setSpacing(10);
    row->addLayout(text, 1);
    row->addWidget(m_showButton, 0, Qt::AlignVCenter);
    row->addWidget(m_closeButton, 0, Qt::AlignTop);

    connect(m_showButton, &QPushButton::clicked, this, [this] {
        if (m_reveal)
            m_reveal(m_files);
    });
    // Hiding leaves the timer running; if it fires later, it hides an already hidden notice, which
    // has no effect.
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::hide);
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    // A child gets no event when its parent is resized, so the host is watched to keep the notice
    // in place.
    host->installEventFilter(this);
}

QString FinishedFileNotice::placeText(const QList<QUrl>& files) {
    if (files.isEmpty())
        return {};
    const QString folder = folderOf(files.front());
    const bool oneFolder = std::all_of(files.begin(), files.end(),
                                       [&folder](const QUrl& file) { return folderOf(file) == folder; });
    // The two-argument arg() fills both places in one pass, so a file name that contains "%2" is
    // not taken for a placeholder. For /home/me/a.mp4 the text reads “a.mp4” is in /home/me.
    if (files.size() == 1)
        return QStringLiteral("“%1” is in %2.")
            .arg(QFileInfo(files.front().toLocalFile()).fileName(), folder);
    // The count goes in first and the folder last, so percent signs in the folder's name are not
    // replaced. In both plural texts the folder is that of the first file.
    if (oneFolder)
        return QStringLiteral("%1 files are in %2.").arg(files.size()).arg(folder);
    return QStringLiteral("%1 files are in %2 and the folders beside it.").arg(files.size()).arg(folder);
}

FinishedFileNotice* FinishedFileNotice::current(const QWidget* host) {
    if (!host)
        return nullptr;
    auto* notice = host->findChild<FinishedFileNotice*>(kNoticeName, Qt::FindDirectChildrenOnly);
    // isHidden() reports the notice's own state, so a notice that was shown still counts while its
    // host is not on screen.
    return notice && !notice->isHidden() ? notice : nullptr;
}

FinishedFileNotice* FinishedFileNotice::show(QWidget* host, const QString& headline, const QList<QUrl>& files,
                                             std::function<void(const QList<QUrl>&)> reveal,
                                             const QString& note) {
    // With no host or no files, a notice already showing keeps its text and its timer.
    if (!host || files.isEmpty())
        return nullptr;
    auto* notice = host->findChild<FinishedFileNotice*>(kNoticeName, Qt::FindDirectChildrenOnly);
    if (!notice)
        notice = new FinishedFileNotice(host);
    notice->m_files = files;
    notice->m_reveal = std::move(reveal);
    notice->m_headline->setText(headline);
    notice->m_detail->setText(note.isEmpty() ? placeText(files) : note + u' ' + placeText(files));
    notice->m_showButton->setVisible(static_cast<bool>(notice->m_reveal));
    // The texts and the button's visibility are set before this, because the height depends on
    // them.
    notice->place();
    // The static show() of this class hides the inherited one, hence the qualified call.
    notice->QFrame::show();
    notice->raise();
    notice->m_hideTimer.start(kShownMs);
    return notice;
}

QString FinishedFileNotice::headline() const {
    return m_headline->text();
}

QString FinishedFileNotice::detail() const {
    return m_detail->text();
}

void FinishedFileNotice::enterEvent(QEnterEvent* event) {
    m_hideTimer.stop(); // a note being read stays
    QFrame::enterEvent(event);
}

void FinishedFileNotice::leaveEvent(QEvent* event) {
    // Hiding the notice under the pointer can also bring a leave event, which must not start the
    // timer again. Otherwise the full time starts anew.
    if (!isHidden())
        m_hideTimer.start(kShownMs);
    QFrame::leaveEvent(event);
}

void FinishedFileNotice::place() {
    const QWidget* host = parentWidget();
    // A host 400 wide gives 368, one 800 wide gives the maximum of 560, and one narrower than both
    // margins gives 0.
    const int width = std::max(0, std::min(host->width() - 2 * kNoticeSideMargin, kNoticeMaxWidth));
    setFixedWidth(width);
    // The detail text wraps, so the height follows from the width; the size hint serves when no
    // such height is available.
    setFixedHeight(heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
    // In a host of 800 × 600, a notice of 560 × 60 goes to (120, 516). In a host too low for it,
    // it starts at the top edge.
    move((host->width() - this->width()) / 2, std::max(0, host->height() - height() - kNoticeBottomMargin));
}

bool FinishedFileNotice::eventFilter(QObject* watched, QEvent* event) {
    // A hidden notice is skipped, as show() places it anew anyway.
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden())
        place();
    return QFrame::eventFilter(watched, event);
}
