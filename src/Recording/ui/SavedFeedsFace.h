#pragma once

#include "Recording/SavedStreamFeed.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class LinkButton;
class ProbeStatusView;
class QLabel;
class QListWidget;

// The saved-feeds face of the live-source panel: the feeds in a rounded list (name, and the kind of
// address with its host and port), a text in the empty list's place, the links "Add Feed", "Edit" and
// "Delete", and the status line of a feed's check. It shows the list it is given; the panel acts on
// the callbacks. Main thread.
class SavedFeedsFace : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 46;
    static constexpr int kListHeight = 184;
    static const QString kEmptyText;

    SavedFeedsFace(int width, int statusInset, QWidget* parent = nullptr);
    ~SavedFeedsFace() override;

    std::function<void()> onSelectionChanged;
    // A double click on a feed (never on empty space).
    std::function<void()> onFeedActivated;
    std::function<void()> onAdd;
    std::function<void()> onEdit;
    std::function<void()> onDelete;

    // Shows `feeds` in their order, selecting the one with `select`, else the first.
    void showFeeds(std::vector<SavedStreamFeed> feeds, const std::optional<QUuid>& select);
    const std::vector<SavedStreamFeed>& feeds() const { return m_feeds; }
    std::optional<SavedStreamFeed> selectedFeed() const;
    // Edit and Delete act only on a selected feed.
    void setEditable(bool editable);

    QListWidget* list() const { return m_list; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    LinkButton* addButton() const { return m_addButton; }
    LinkButton* editButton() const { return m_editButton; }
    LinkButton* deleteButton() const { return m_deleteButton; }
    ProbeStatusView* status() const { return m_status; }

private:
    std::vector<SavedStreamFeed> m_feeds;
    QListWidget* m_list = nullptr;
    QLabel* m_emptyLabel = nullptr;
    LinkButton* m_addButton = nullptr;
    LinkButton* m_editButton = nullptr;
    LinkButton* m_deleteButton = nullptr;
    ProbeStatusView* m_status = nullptr;
};
