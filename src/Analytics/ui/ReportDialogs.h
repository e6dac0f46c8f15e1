#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

// The alerts, prompts, save panel and beep of the report screen, behind one interface so tests can answer
// them. The default implementation uses application-modal message boxes, an input dialog and the
// file dialog, and waits for the answer. Main thread only.
class ReportDialogs {
public:
    virtual ~ReportDialogs() = default;

    // An informational alert with one "OK" button.
    virtual void showAlert(QWidget* parent, const QString& message, const QString& informativeText) = 0;
    // A question; the index of the chosen button (the first is the default), -1 when dismissed.
    virtual int ask(QWidget* parent, const QString& message, const QString& informativeText,
                    const QStringList& buttons) = 0;
    // A name prompt with `confirm` and "Cancel"; the text as typed, none when cancelled.
    virtual std::optional<QString> promptForText(QWidget* parent, const QString& title,
                                                 const QString& message, const QString& confirm,
                                                 const QString& initial) = 0;
    // A save panel starting at `proposedPath`; none when cancelled.
    virtual std::optional<QString> chooseFileToSave(QWidget* parent, const QString& title,
                                                    const QString& proposedPath,
                                                    const QString& nameFilter) = 0;
    // The refusal sound of an impossible paste.
    virtual void beep() = 0;

    static std::shared_ptr<ReportDialogs> makeDefault();
};
