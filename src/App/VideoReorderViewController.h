#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QMimeData;
class QTableView;
class VideoReorderModel;

// The sheet in which the user arranges the play order of several videos before they become one
// continuous timeline: a list of the files, top to bottom, reordered by dragging rows. It knows
// nothing of projects; it only orders URLs and hands the result to exactly one of its callbacks.
// Shown window-modal on its window. Main thread only.
class VideoReorderViewController : public QDialog {
    Q_OBJECT
public:
    // The private drag type; a dragged row carries its 0-based index as decimal text.
    static const QString& dragType();

    explicit VideoReorderViewController(QList<QUrl> urls, QWidget* parent = nullptr);
    ~VideoReorderViewController() override;

    std::function<void(const QList<QUrl>& urls)> onComplete;
    std::function<void()> onCancel;

    const QList<QUrl>& urls() const { return m_urls; }
    // The text of a row: "1.  match.mp4".
    QString rowText(int row) const;
    QTableView* tableView() const { return m_tableView; }

    // The drag of `row`: its index under the drag type.
    QMimeData* pasteboardWriter(int row) const;
    // A drop between rows is a move; a drop onto a row is refused.
    static bool validateDrop(bool ontoRow) { return !ontoRow; }
    // A drop into the gap above `targetRow` (the row count for the end). Refused, changing nothing,
    // unless the data names a row of the list under the drag type.
    bool acceptDrop(const QMimeData* data, int targetRow);

    // The two buttons (Return and Escape): dismiss the sheet, then call the callback.
    void confirm();
    void cancel();

    void reject() override { cancel(); }
    void accept() override { confirm(); }

private:
    void dismiss();

    QList<QUrl> m_urls;
    VideoReorderModel* m_model = nullptr;
    QTableView* m_tableView = nullptr;
    bool m_finished = false;
};
