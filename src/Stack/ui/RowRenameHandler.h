#pragma once

#include "Stack/ui/StackRowLabelField.h" // QPointer needs the complete type

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

// Runs one inline rename of a stack row at a time, in the row's label field: Return, a click outside
// the field or the loss of focus commits, Escape cancels. It decides which names are refused (empty,
// or any existing row name in any letter case, the row's own included); a refused name puts the old
// name back and shows a red border for 0.8 s with the reason as a tool tip. The owner fills the row
// fields, then calls beginEditing(). Main thread.
class RowRenameHandler : public QObject {
public:
    static constexpr int refusedBorderMs = 800;

    RowRenameHandler();
    ~RowRenameHandler() override;

    std::optional<QUuid> currentRowId;
    QString originalName;
    std::optional<QColor> rowColor;
    std::optional<QColor> rowTextColor;

    // An accepted rename: row id, old name, new name.
    std::function<void(const QUuid&, const QString&, const QString&)> onRenameConfirmed;
    // A refused name. May stay empty: the handler itself puts the old name back and flashes the field.
    std::function<void(const QUuid&)> onRenameCancelled;
    // The names a new name must not repeat.
    std::function<QStringList()> allRowNames;
    // The edit of a row ended, however it ended.
    std::function<void(const QUuid&)> onEditingEnded;

    void beginEditing(StackRowLabelField* field);
    // Ends the edit and gives the field its label look back.
    void endEditing(StackRowLabelField* field);
    // Checks and applies the typed name; nothing unless an edit runs.
    void commit(StackRowLabelField* field);

    StackRowLabelField* editingField() const { return m_editingField; }
    bool hasClickMonitor() const { return m_clickMonitorInstalled; }

    // Why a typed name (already trimmed) is refused, or none when it may be used. `originalName` is
    // the row's current name; `rowNames` every row's name, the renamed row's own included.
    static std::optional<QString> refusalReason(const QString& name, const QString& originalName,
                                                const QStringList& rowNames);
    // The label text colour: the row's text colour, else the label colour for a row with a colour,
    // else the secondary label colour.
    static QColor labelTextColor(const std::optional<QColor>& rowColor,
                                 const std::optional<QColor>& rowTextColor);
    // The label background: the row colour's lighter shade blended 0.22 towards the surface grey.
    static QColor labelBackground(const QColor& rowColor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installClickMonitor();
    void removeClickMonitor();
    void applyLabelLook(StackRowLabelField* field) const;

    QPointer<StackRowLabelField> m_editingField;
    bool m_clickMonitorInstalled = false;
    bool m_isCommitting = false;
};
