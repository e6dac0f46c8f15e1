#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

class MainWindowContext;
struct Stack;
struct StackRow;

// The window's undo steps for the edits the stack editor makes itself and then reports: a row added,
// a note edited, a row renamed (its generated title slide follows the name in the same step) and a
// row moved (the manager's own step, named here). Each step targets the shown stack's manager, so it
// goes when another stack is shown. Main thread only; the steps hold the feature weakly.
class StackEditorUndo : public QObject {
    Q_OBJECT
public:
    explicit StackEditorUndo(MainWindowContext& context);

    // --- what the window installs ----------------------------------------------------------------------
    // The generated title slide of a row takes `name` as its title (the row title slides' own).
    std::function<void(const QUuid& rowId, const QString& name)> onRetitleRowSlide;

    // The stack pane's row and note reports reach this feature; run once the stack pane exists.
    void installPaneHandlers();

    void handleStackRowRenamed(const QUuid& rowId, const QString& oldName, const QString& newName);
    void handleStackRowAdded(const QUuid& rowId);
    void handleStackRowReordered();
    void handleStackNoteEdited(const QUuid& itemId, const std::optional<QString>& oldNote,
                               const std::optional<QString>& newNote);

private:
    static std::optional<std::pair<StackRow, qint64>> rowWithIndex(const Stack& stack, const QUuid& rowId);
    void retitleRowSlide(const QUuid& rowId, const QString& name);

    MainWindowContext& m_context;
};
