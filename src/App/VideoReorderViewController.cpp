/*
 * Shows a list of video URLs that the user reorders by dragging rows, then hands the final order
 * to a callback. The order lives in the sheet's m_urls; the model keeps no copy and reads its rows
 * from there, so a moved URL shows in the table through reload(). A drag goes from the view
 * through mimeData to pasteboardWriter, and its drop comes back through dropMimeData to
 * acceptDrop, which moves the URL. The buttons, accept() and reject() end in confirm() or
 * cancel(), and m_finished lets just the first of these take effect.
 */
#include "App/VideoReorderViewController.h"

#include <QAbstractTableModel>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

// The table's data source: one row per URL, dragged rows written under the private type, and drops
// handed to the sheet.
class VideoReorderModel : public QAbstractTableModel {
public:
    explicit VideoReorderModel(VideoReorderViewController& sheet)
        : QAbstractTableModel(&sheet)
        , m_sheet(sheet) {}

    // The table is flat: a cell has no children, so a valid parent yields 0 rows.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_sheet.urls().size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        return m_sheet.rowText(index.row());
    }
    // The invalid index stands for the space between and below the rows, and it alone takes drops.
    // Rows can be dragged but not dropped onto, which leaves the gaps as targets.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override { return {VideoReorderViewController::dragType()}; }
    // One column and single selection leave at most one index here. Returning null for no index
    // means that no drag starts.
    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        return indexes.isEmpty() ? nullptr : m_sheet.pasteboardWriter(indexes.first().row());
    }
    // A drop onto a row comes with a valid parent; between rows and below the last one without.
    bool canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                         const QModelIndex& parent) const override {
        return data && data->hasFormat(VideoReorderViewController::dragType()) &&
               VideoReorderViewController::validateDrop(parent.isValid());
    }
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override {
        if (!canDropMimeData(data, action, row, column, parent))
            return false;
        // Qt passes row -1 for a drop below the last row; with three rows it becomes 3, the gap at
        // the end.
        return m_sheet.acceptDrop(data, row < 0 ? rowCount() : row);
    }
    // The sheet moves the row itself; the view's removal after a move finds nothing to remove.
    bool removeRows(int, int, const QModelIndex&) override { return false; }

    // The full reset makes the view read the numbers and names again, and also drops its
    // selection.
    void reload() {
        beginResetModel();
        endResetModel();
    }

private:
    VideoReorderViewController& m_sheet;
};

namespace {

// Takes drags that started in this table only: a drop from anywhere else is refused.
class ReorderTableView : public QTableView {
public:
    using QTableView::QTableView;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        // source() is null for a drag from another application, so this refuses those as well as
        // drags from other widgets. The payload is a bare row index, which has a meaning in this
        // table's list alone.
        if (event->source() != this) {
            event->ignore();
            return;
        }
        QTableView::dragEnterEvent(event);
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (event->source() != this) {
            event->ignore();
            return;
        }
        QTableView::dragMoveEvent(event);
    }
    void dropEvent(QDropEvent* event) override {
        if (event->source() != this) {
            event->ignore();
            return;
        }
        QTableView::dropEvent(event);
    }
};

// The label has no parent yet; the layout it is added to gives it one. Plain text keeps Qt from
// reading markup in the string.
QLabel* makeLabel(const QString& text, int pointSize, bool semibold) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSize(pointSize);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

} // namespace

const QString& VideoReorderViewController::dragType() {
    static const QString type = QStringLiteral("com.zentu.video-reorder-row");
    return type;
}

VideoReorderViewController::VideoReorderViewController(QList<QUrl> urls, QWidget* parent)
    : QDialog(parent)
    , m_urls(std::move(urls)) {
    // A sheet of one size: the list scrolls, and the window manager draws no resize strip.
    setFixedSize(420, 360);
    auto* title = makeLabel(QStringLiteral("Arrange play order"), 15, true);
    auto* subtitle = makeLabel(
        QStringLiteral("Videos play top-to-bottom as one continuous timeline. Drag to reorder."), 11, false);
    subtitle->setWordWrap(true);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 2); // at most two lines

    // setModel takes no ownership, so the model gets the sheet as its Qt parent and is deleted
    // with it.
    m_model = new VideoReorderModel(*this);
    m_tableView = new ReorderTableView;
    m_tableView->setModel(m_model);
    m_tableView->horizontalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->verticalHeader()->hide();
    m_tableView->verticalHeader()->setDefaultSectionSize(24);
    m_tableView->setShowGrid(false);
    m_tableView->setAlternatingRowColors(true);
    // Eliding the middle keeps both the play number at the start and the file extension at the end
    // visible.
    m_tableView->setTextElideMode(Qt::ElideMiddle);
    m_tableView->setStyleSheet(QStringLiteral("QTableView::item { padding-left: 6px; padding-right: 6px; }"));
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setDragEnabled(true);
    m_tableView->setAcceptDrops(true);
    // This mode sets no limit on where a drag comes from; ReorderTableView adds it.
    m_tableView->setDragDropMode(QAbstractItemView::DragDrop);
    m_tableView->setDragDropOverwriteMode(false); // the indicator opens a gap between rows
    m_tableView->setDropIndicatorShown(true);
    m_tableView->setDefaultDropAction(Qt::MoveAction);
    m_tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tableView->setFrameShape(QFrame::StyledPanel);

    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"));
    // Push buttons in a dialog are auto-default, so Return would press Cancel while it has the
    // focus. Switching that off leaves Return to Create Project.
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, &VideoReorderViewController::cancel);
    auto* createButton = new QPushButton(QStringLiteral("Create Project"));
    createButton->setDefault(true);
    createButton->setMinimumWidth(120);
    connect(createButton, &QPushButton::clicked, this, &VideoReorderViewController::confirm);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(createButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    // With no spacing of its own, the layout shows exactly the gaps added below: 4, 12 and 16.
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addSpacing(4);
    layout->addWidget(subtitle);
    layout->addSpacing(12);
    layout->addWidget(m_tableView, 1);
    layout->addSpacing(16);
    layout->addLayout(buttons);
}

VideoReorderViewController::~VideoReorderViewController() = default;

// The number comes from the position, so rows renumber themselves after a move. path() is decoded,
// so "%20" in the URL shows as a space. A row out of range gives an empty string.
QString VideoReorderViewController::rowText(int row) const {
    if (row < 0 || row >= m_urls.size())
        return {};
    return QString::number(row + 1) + QStringLiteral(".  ") + QFileInfo(m_urls[row].path()).fileName();
}

// The caller owns the returned object. The row is not checked here; acceptDrop checks it when the
// data comes back.
QMimeData* VideoReorderViewController::pasteboardWriter(int row) const {
    auto* data = new QMimeData;
    data->setData(dragType(), QByteArray::number(row));
    return data;
}

bool VideoReorderViewController::acceptDrop(const QMimeData* data, int targetRow) {
    if (!data || !data->hasFormat(dragType()))
        return false;
    bool parsed = false;
    const qsizetype source = QString::fromUtf8(data->data(dragType())).toLongLong(&parsed);
    // Everything is checked before the list is touched, because takeAt needs an index that exists.
    if (!parsed || source < 0 || source >= m_urls.size())
        return false;
    const QUrl moved = m_urls.takeAt(source);
    qsizetype insertion = targetRow;
    // `targetRow` counts gaps in the list as it was before the removal. With A, B, C, D, dragging
    // A (0) to the gap above D (3) leaves B, C, D; the insertion index drops to 2 and gives B, C,
    // A, D.
    if (source < targetRow)
        --insertion; // the removal moved the rows below it up
    // The size is the one after the removal, and inserting at that index appends.
    insertion = std::clamp<qsizetype>(insertion, 0, m_urls.size());
    m_urls.insert(insertion, moved);
    m_model->reload();
    return true;
}

void VideoReorderViewController::confirm() {
    if (m_finished)
        return;
    // Set before dismiss(), so a second click or a reject() that arrives while the sheet closes
    // returns at once and no second callback runs.
    m_finished = true;
    const QList<QUrl> result = m_urls;
    dismiss();
    // Calling an empty std::function throws, so an unset callback is skipped.
    if (onComplete)
        onComplete(result);
}

void VideoReorderViewController::cancel() {
    if (m_finished)
        return;
    m_finished = true;
    dismiss();
    if (onCancel)
        onCancel();
}

// Calls QDialog::done directly because reject() and accept() are overridden to run cancel() and
// confirm(), which would return at m_finished and leave the sheet open. The result code is the
// same for both outcomes; the callback that runs tells them apart.
void VideoReorderViewController::dismiss() {
    QDialog::done(QDialog::Rejected);
}
