#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <functional>

// An open panel that checks, before it closes, every name typed into its name field. Qt's panel
// takes the files a typed list selects in its folder and drops a name that selects nothing, so
// "a.mp4" "missing.mp4" would open a.mp4 alone; here a name that names no file is said over the panel,
// which stays open with the typing, and nothing is handed over. Main thread.
class CheckedOpenDialog : public QFileDialog {
public:
    explicit CheckedOpenDialog(QWidget* parent = nullptr, const QString& title = {});

    // The names in the name field that name no file, as typed; several names are each in double
    // quotes, as the panel writes a selection; a name without a folder is looked for in the panel's.
    QStringList missingTypedNames() const;
    // Where the panel looked for a typed name.
    QString pathOf(const QString& typedName) const;

    // Says which names were not found over the panel and waits for it to be read; a warning box
    // unless replaced (tests record it instead).
    std::function<void(QWidget* panel, const QString& message, const QString& detail)> showMissing;

    // The sentence for the names not found, and the detail that gives the paths looked at.
    static QString missingMessage(const QStringList& names);
    static QString missingDetail(const QStringList& paths);

    void accept() override;
};
