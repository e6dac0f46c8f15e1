#pragma once

#include "Tagging/ImportAnchor.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ImportAnchorListModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
namespace Platform {
class SerialQueue;
}

// A large radio-style card of the alignment dialog: a ring, a heading and a detail line.
class ChoiceCardButton : public QAbstractButton {
    Q_OBJECT
public:
    ChoiceCardButton(const QString& heading, const QString& detail, QWidget* parent = nullptr);
    const QString& heading() const { return m_heading; }
    const QString& detail() const { return m_detail; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_heading;
    QString m_detail;
};

// The "IMPORT TRACK" sheet: asks where imported tags land, keeping the file's times or lining up a
// searched moment of the import with the playhead. Built in code; main thread only. The list is a
// view over a model of rows of one height, so it opens at once whatever the number of candidates;
// a search runs on a worker of the sheet's own and its rows come back to the main thread, where a
// newer search or the sheet's end throws them away.
class TrackImportSyncPanel : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 480;
    static constexpr int kInset = 24;
    static constexpr int kContentWidth = kPanelWidth - 2 * kInset;
    static constexpr int kCardHeight = 58;
    static constexpr int kListHeight = 205;

    static constexpr int kHowReadGap = 8;

    // `howRead`, when not empty, is shown under the heading: how the file was read (its columns and
    // their unit), so that a list read in another unit than meant is noticed before it is imported.
    TrackImportSyncPanel(SharedImportAnchorCandidates candidates, QWidget* parent,
                         const QString& howRead = {});
    // A panel that goes away unanswered (its window closed) answers Cancel, so the import that
    // waits for it still finishes.
    ~TrackImportSyncPanel() override;

    // 513 points with a picker, 250 without one; a line on how the file was read adds its height.
    static int panelHeight(bool hasCandidates);

    ChoiceCardButton* keepOriginalButton() const { return m_keepOriginal; }
    ChoiceCardButton* anchorButton() const { return m_anchor; }
    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    ImportAnchorListModel* model() const { return m_model; }
    QWidget* pickerBox() const { return m_pickerBox; }
    QPushButton* importButton() const { return m_importButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QLabel* howReadLabel() const { return m_howReadLabel; }
    std::optional<ImportAnchorCandidate> selectedCandidate() const;
    // Whether the rows of the search text typed last are still being looked for.
    bool isSearching() const { return m_searching; }

    // The answer Import gives now.
    ImportAnchor answer() const;

    // Called with the answer (none for Cancel) when the user ends the dialog; installed by
    // TrackImportSyncDialog, which owns the panel.
    std::function<void(std::optional<ImportAnchor> answer)> onAnswer;

    // Import while a search is under way answers once its rows are shown, with the row selected
    // then; Cancel answers at once.
    void importTapped();
    void cancelTapped();

protected:
    void reject() override;

private:
    void buildLayout();
    QWidget* buildPicker();
    void applyPickerRule();
    void optionChanged(ChoiceCardButton* sender);
    void searchChanged(const QString& text);
    // Shows `rows` (every candidate with none), keeping the selected moment when it is among them.
    void showRows(std::shared_ptr<const std::vector<qint32>> rows);
    void selectRow(int row);
    void finish(std::optional<ImportAnchor> answer);

    ImportAnchorListModel* m_model = nullptr;
    bool m_hasCandidates = false;
    QString m_howRead;
    QLabel* m_howReadLabel = nullptr;
    ChoiceCardButton* m_keepOriginal = nullptr;
    ChoiceCardButton* m_anchor = nullptr;
    QLineEdit* m_search = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_pickerBox = nullptr;
    QPushButton* m_importButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_finished = false;
    // The searches: made on the first one; each task holds the queue, so the sheet never waits for
    // one to end. A search whose number is no longer the latest stops and is thrown away.
    std::shared_ptr<Platform::SerialQueue> m_searchQueue;
    std::shared_ptr<std::atomic<quint64>> m_latestSearch = std::make_shared<std::atomic<quint64>>(0);
    bool m_searching = false;
    bool m_importWhenSearched = false;
};

// Shows the alignment dialog as a sheet on a window and delivers its answer. One dialog per window
// at a time: a request made while one is up waits and is shown when that one has been answered, so
// no import's answer is ever lost.
namespace TrackImportSyncDialog {

// Returns at once; `completion` runs later, exactly once, with the choice or none for Cancel.
// `howRead` (may be empty): how the file was read, shown under the heading.
void show(QWidget* parentWindow, SharedImportAnchorCandidates candidates,
          std::function<void(std::optional<ImportAnchor> answer)> completion, const QString& howRead = {});
// The dialog shown on `parentWindow` now, if any.
TrackImportSyncPanel* liveDialog(QWidget* parentWindow);
// How many requests wait behind the dialog shown on `parentWindow`.
int waitingCount(QWidget* parentWindow);

} // namespace TrackImportSyncDialog
