#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QMenu;
class QWidget;

// The alerts, panels, menus and beeps of the tag window, behind one interface so tests can answer
// them. The default implementation uses application-modal message boxes and file dialogs and waits
// for the answer. Main thread only.
class TagWindowDialogs {
public:
    virtual ~TagWindowDialogs() = default;

    // An informational alert with one "OK" button.
    virtual void showAlert(QWidget* parent, const QString& title, const QString& message) = 0;
    // A warning-style question; the index of the chosen button, -1 when it was dismissed otherwise.
    virtual int ask(QWidget* parent, const QString& message, const QString& informativeText,
                    const QStringList& buttons) = 0;
    // An open panel for one existing file; none when cancelled.
    virtual std::optional<QString> chooseFileToOpen(QWidget* parent, const QString& title,
                                                    const QStringList& nameFilters) = 0;
    // A save panel starting at `proposedPath` (folder and file name); none when cancelled.
    virtual std::optional<QString> chooseFileToSave(QWidget* parent, const QString& title,
                                                    const QString& proposedPath,
                                                    const QString& nameFilter) = 0;
    // Shows `menu` at `globalPosition` (without an item preselected).
    virtual void popUpMenu(QMenu* menu, const QPoint& globalPosition) = 0;
    virtual void beep() = 0;

    static std::shared_ptr<TagWindowDialogs> makeDefault();
};
