/*
 * Lays out the list of saved feeds with its empty note, three link buttons and a status row, and
 * turns their signals into the owner's callbacks. showFeeds() fills m_feeds and the list rows
 * together in the same order, and selectedFeed() relies on that to get from the selected row back
 * to a feed by index. Code that sorts, adds or removes in one must do the same in the other. The
 * buttons change no feed themselves; new contents come in through showFeeds().
 */
#include "Recording/ui/SavedFeedsFace.h"

#include "Controls/ui/LinkButton.h"
#include "Controls/ui/PlainTextLabel.h"
#include "Recording/ui/ProbeStatusView.h"
#include "Utilities/SystemColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

const QString SavedFeedsFace::kEmptyText =
    QStringLiteral("No feeds saved yet.\nAdd an RTSP camera, or save a link from Stream Link.");

namespace {
// Holds the row's second line: showFeeds() sets it and the delegate's paint() reads it.
constexpr int kSubtitleRole = Qt::UserRole + 1;
// The gap is part of the item's height; paint() takes half of it off the top and half off the
// bottom of the row.
constexpr int kRowGap = 2;

// One feed's row: its name over the kind of address, host and port.
class FeedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), SavedFeedsFace::kRowHeight + kRowGap};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The view uses one painter for its rows, so the font, pen and render hint set here must
        // not carry over to the next one.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect).adjusted(4, kRowGap / 2.0, -4, -kRowGap / 2.0);
        if (option.state & QStyle::State_Selected) {
            QPainterPath shape;
            shape.addRoundedRect(row, 6, 6);
            // State_Active tells whether the window is active, not whether the list has the
            // keyboard focus. The strong selection colour therefore stays while another control in
            // the active window has the focus.
            const bool focused = option.state.testFlag(QStyle::State_Active);
            painter->fillPath(
                shape,
                SystemColors::color(focused ? SystemColors::Name::selectedContentBackground
                                            : SystemColors::Name::unemphasizedSelectedContentBackground));
        }
        const QRectF text = row.adjusted(12, 0, -12, 0);
        QFont nameFont = option.font;
        nameFont.setPixelSize(13);
        nameFont.setWeight(QFont::Medium);
        QFont detailFont = option.font;
        detailFont.setPixelSize(11);
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF detailMetrics(detailFont);
        const double block = nameMetrics.height() + 2 + detailMetrics.height();
        const double top = text.top() + (text.height() - block) / 2;
        painter->setFont(nameFont);
        painter->setPen(SystemColors::label());
        painter->drawText(
            QRectF(text.left(), top, text.width(), nameMetrics.height()), Qt::AlignLeft,
            nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        painter->setFont(detailFont);
        // On the selection's accent the tertiary grey would be lost: the detail is drawn lighter there.
        painter->setPen(option.state & QStyle::State_Selected ? SystemColors::white(0.7)
                                                              : SystemColors::tertiaryLabel());
        // Cut in the middle, so that a long address keeps its beginning and its end; the name
        // above loses its end instead.
        painter->drawText(
            QRectF(text.left(), top + nameMetrics.height() + 2, text.width(), detailMetrics.height()),
            Qt::AlignLeft,
            detailMetrics.elidedText(index.data(kSubtitleRole).toString(), Qt::ElideMiddle, text.width()));
        painter->restore();
    }
};

// The list without a frame or background of its own, 6 points clear of the shell's top and bottom.
class FeedList : public QListWidget {
public:
    explicit FeedList(QWidget* parent)
        : QListWidget(parent) {
        // setViewportMargins() is protected in Qt's scroll area, hence the subclass.
        setViewportMargins(0, 6, 0, 6);
    }
};

// The rounded dark frame around the list.
class ListShell : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The 1 pixel outline is centred on its path. Without the half pixel inset its outer half
        // would fall outside the widget and be cut off.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.22f));
        painter.setPen(QPen(SystemColors::white(0.1), 1.0));
        painter.drawPath(shape);
    }
};

LinkButton* makeLink(const QString& title, QWidget* parent) {
    auto* button = new LinkButton(title, parent);
    // In a dialog an auto-default button could be triggered by Return. Without a focus policy a
    // click on the link also leaves the keyboard focus where it was, for example in the list.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

// `width` is the fixed width of the whole face and of the list's frame. `statusInset` only moves
// the left edge of the status row.
SavedFeedsFace::SavedFeedsFace(int width, int statusInset, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("feedsFace"));
    auto* shell = new ListShell(this);
    shell->setFixedSize(width, kListHeight);
    m_list = new FeedList(shell);
    m_list->setObjectName(QStringLiteral("liveSavedFeeds"));
    m_list->setFrameShape(QFrame::NoFrame);
    // The widget, its viewport and the style sheet are all kept from painting a background, so
    // that the fill drawn by ListShell shows through.
    m_list->setAttribute(Qt::WA_TranslucentBackground);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    m_list->setItemDelegate(new FeedRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The shell has no layout, so the list is placed by hand, 2 pixels inside on every side to
    // leave the shell's outline uncovered.
    m_list->setGeometry(2, 2, width - 4, kListHeight - 4);
    // Created after the list under the same parent, so it is stacked above it.
    m_emptyLabel = makePlainTextLabel(kEmptyText, 13, QFont::Normal, SystemColors::tertiaryLabel(), shell);
    m_emptyLabel->setObjectName(QStringLiteral("feedEmptyLabel"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    // The width comes first because the height of wrapped text depends on it; adjustSize() then
    // finds the height that the centring below needs.
    m_emptyLabel->setFixedWidth(width - 48);
    m_emptyLabel->adjustSize();
    m_emptyLabel->move((width - m_emptyLabel->width()) / 2, (kListHeight - m_emptyLabel->height()) / 2);
    // The label lies over the list, so mouse events have to pass through it.
    m_emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_addButton = makeLink(QStringLiteral("Add Feed"), this);
    m_editButton = makeLink(QStringLiteral("Edit"), this);
    m_deleteButton = makeLink(QStringLiteral("Delete"), this);
    m_deleteButton->setContentTintColor(SystemColors::tertiaryLabel());
    m_deleteButton->hoverTint = SystemColors::red();
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(18);
    // This stretch and the one after the last button share the spare width and keep the group
    // centred.
    buttons->addStretch();
    buttons->addWidget(m_addButton, 0, Qt::AlignVCenter);
    buttons->addWidget(m_editButton, 0, Qt::AlignVCenter);
    buttons->addWidget(m_deleteButton, 0, Qt::AlignVCenter);
    buttons->addStretch();

    m_status = new ProbeStatusView(this);
    // The view is narrowed by as much as the row's left margin moves it: with a width of 400 and
    // an inset of 40 it runs from 40 to 400 and ends level with the list.
    m_status->setFixedWidth(width - statusInset);
    auto* statusRow = new QHBoxLayout();
    statusRow->setContentsMargins(statusInset, 0, 0, 0);
    statusRow->addWidget(m_status);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(shell, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);
    layout->addLayout(statusRow);
    setFixedWidth(width);

    // The callbacks are read when a signal arrives, so the owner may set them after construction;
    // an unset one is skipped.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (onSelectionChanged)
            onSelectionChanged();
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (onFeedActivated && selectedFeed())
            onFeedActivated();
    });
    connect(m_addButton, &QPushButton::clicked, this, [this] {
        if (onAdd)
            onAdd();
    });
    connect(m_editButton, &QPushButton::clicked, this, [this] {
        if (onEdit)
            onEdit();
    });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] {
        if (onDelete)
            onDelete();
    });
}

SavedFeedsFace::~SavedFeedsFace() {
    // The list goes after this face's callbacks: what it signals while it is taken down reaches no one.
    m_list->disconnect(this);
}

// Replaces the whole contents. The feed with the id `select` is selected; if there is none, or no
// id is given, the first row is.
void SavedFeedsFace::showFeeds(std::vector<SavedStreamFeed> feeds, const std::optional<QUuid>& select) {
    m_feeds = std::move(feeds);
    int selected = -1;
    {
        // clear() and setCurrentRow() would otherwise report selection changes while the rows and
        // m_feeds do not match yet. The block ends with this scope, and the single call at the end
        // of the method stands in for those signals.
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        for (int row = 0; row < int(m_feeds.size()); ++row) {
            const SavedStreamFeed& feed = m_feeds[size_t(row)];
            auto* item = new QListWidgetItem(feed.name, m_list);
            item->setData(kSubtitleRole, feed.displaySubtitle());
            item->setToolTip(feed.name.toHtmlEscaped());
            // The check on `selected` keeps the first match if an id occurs twice.
            if (select && selected < 0 && feed.id == *select)
                selected = row;
        }
        if (selected < 0 && !m_feeds.empty())
            selected = 0;
        // With no feeds `selected` is still -1, which leaves the list without a current row.
        m_list->setCurrentRow(selected);
    }
    m_emptyLabel->setVisible(m_feeds.empty());
    // Called even if the same feed stays selected, since its contents may have changed. It comes
    // last, so a callback that asks selectedFeed() gets the new state.
    if (onSelectionChanged)
        onSelectionChanged();
}

// Returns a copy, which stays valid after a later showFeeds() replaces m_feeds. Without a
// selection, or with a row beyond m_feeds, the result is empty.
std::optional<SavedStreamFeed> SavedFeedsFace::selectedFeed() const {
    const QList<QListWidgetItem*> chosen = m_list->selectedItems();
    const int row = chosen.isEmpty() ? -1 : m_list->row(chosen.first());
    if (row < 0 || row >= int(m_feeds.size()))
        return std::nullopt;
    return m_feeds[size_t(row)];
}

// Affects Edit and Delete only; Add Feed stays usable in either state.
void SavedFeedsFace::setEditable(bool editable) {
    for (LinkButton* button : {m_editButton, m_deleteButton}) {
        button->setEnabled(editable);
        // A link draws its tint whatever its state: a disabled one is drawn fainter.
        const QColor resting = button == m_deleteButton ? SystemColors::tertiaryLabel()
                                                        : SystemColors::color(SystemColors::Name::link);
        button->setContentTintColor(editable ? resting : SystemColors::quaternaryLabel());
        // The hover tint has to follow as well, or a disabled link would still light up under the
        // pointer. When editable, Delete gets its red back and Edit goes back to having no hover
        // tint set.
        if (button == m_deleteButton)
            button->hoverTint = editable ? SystemColors::red() : SystemColors::quaternaryLabel();
        else
            button->hoverTint =
                editable ? std::nullopt : std::optional<QColor>(SystemColors::quaternaryLabel());
    }
}
