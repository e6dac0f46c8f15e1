#pragma once

#include "Export/ExportDialogs.h"

#include <QPointer>
#include <QWidget>

// The program's export alerts and panels: message boxes and file dialogs over `window` (the window
// whose command asked; application-modal without one). Main thread.
class ExportDialogsDefault : public ExportDialogs {
public:
    explicit ExportDialogsDefault(QWidget* window = nullptr)
        : m_window(window) {}

    int ask(const QString& message, const QString& informativeText, const QStringList& buttons) override;
    void chooseSaveLocation(const SavePanel& panel,
                            std::function<void(const QString& path)> completion) override;
    std::optional<QString> chooseFolder(const QString& title, const QString& message) override;
    void showAlert(Style style, const QString& message, const QString& informativeText) override;

    static std::shared_ptr<ExportDialogs> make(QWidget* window = nullptr);

private:
    QPointer<QWidget> m_window;
};
