#pragma once

#include <QFileDialog>
#include <QString>

#include <functional>
#include <optional>

// A save panel that asks, before it closes, whether the chosen file may be written. When it may not
// (a link to another file, one of the project's videos, a place inside an open project), it says why
// over itself and stays open with the name still in its field, so the next name typed goes into the
// panel and never to the window behind it. Main thread.
class CheckedSaveDialog : public QFileDialog {
public:
    // Why `path` may not be written, for the user, or none when it may.
    using Refusal = std::function<std::optional<QString>(const QString& path)>;

    // `extension` (without the dot) is the panel's file type: a name without one gets it, and with
    // `forcesExtension` so does a name that ends in another.
    CheckedSaveDialog(QWidget* parent, const QString& title, const QString& extension, Refusal refusal,
                      bool forcesExtension = true);

    // The file the name field names now, as the panel hands it over; empty when no name is given.
    QString chosenPath() const;
    // `path` as the panel hands it over (see the constructor).
    QString withExtension(const QString& path) const;

    // Shows a refusal over the panel and waits for it to be read; a warning box unless replaced
    // (tests record it instead).
    std::function<void(QWidget* panel, const QString& message, const QString& why)> showRefusal;

    void accept() override;

private:
    QString m_extension;
    Refusal m_refusal;
    bool m_forcesExtension;
};
