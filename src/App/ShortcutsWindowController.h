#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

// A floating reference panel of the program's keyboard shortcuts in six sections. It only shows
// text. Keys of commands that the menu carries come from the menu (MainMenuModel), so the panel
// names the keys that really work; the others are fixed texts in this system's key names.
class ShortcutsWindowController : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString action;
        QString key;
    };
    struct Section {
        QString title;
        std::vector<Row> rows;
    };

    // The one panel, made on first use and kept for the run. Main thread.
    static ShortcutsWindowController& shared();
    // The table the panel shows.
    static std::vector<Section> sections();
    // Shows the panel, raised and active (Escape closes it); `placeFirstTime` positions it the first
    // time in a run.
    static void present(const std::function<void(QWidget*)>& placeFirstTime);

    // Set by the application the first time it shows the panel (it is centred then).
    bool hasBeenShown = false;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ShortcutsWindowController();
    QWidget* buildContent();
    QWidget* makeRow(const QString& action, const QString& key);
};
