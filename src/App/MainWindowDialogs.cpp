/*
 * Shows the file panel and the alerts behind MainWindowDialogs with Qt's own dialogs. The file
 * panel and the sheet alert live on the heap, return at once and delete themselves on closing,
 * while ask keeps its box on the stack and blocks in a nested event loop. No state is shared
 * between calls.
 */
#include "App/MainWindowDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

class DefaultDialogs : public MainWindowDialogs {
public:
    void chooseFiles(const OpenPanel& panel, std::function<void(const QStringList&)> completion) override {
        auto* dialog = new QFileDialog(nullptr, panel.title);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(panel.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                          : QFileDialog::ExistingFile);
        QStringList patterns;
        // Extensions "mp4" and "mov" become the filter "Videos (*.mp4 *.mov)".
        for (const QString& extension : panel.fileExtensions)
            patterns << QStringLiteral("*.") + extension;
        dialog->setNameFilter(QStringLiteral("Videos (") + patterns.join(QLatin1Char(' ')) +
                              QStringLiteral(")"));
        dialog->setToolTip(panel.message); // the file dialog has no message line of its own
        // The dialog is also the connection's context, so the stored completion goes away with it.
        QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                         [completion = std::move(completion)](const QStringList& paths) {
                             if (!paths.isEmpty() && completion)
                                 completion(paths);
                         });
        dialog->show();
    }

    int ask(AlertStyle style, const QString& message, const QString& informativeText,
            const QStringList& buttons) override {
        QMessageBox box(style == AlertStyle::warning ? QMessageBox::Warning : QMessageBox::Information,
                        QString(), message);
        // Keeps a message that holds characters such as < from being read as rich text.
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(informativeText);
        QList<QAbstractButton*> made;
        // With two buttons the second is the only one with the reject role, so Qt takes Escape as
        // a click on it and the answer is 1.
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            QPushButton* button =
                box.addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
            if (i == 0)
                box.setDefaultButton(button);
            made << button;
        }
        if (buttons.isEmpty())
            box.addButton(QMessageBox::Ok);
        box.exec();
        // The box may arrange its buttons by role and platform, so the index comes from the
        // caller's order in made. The fallback OK button is not in that list and gives -1.
        return static_cast<int>(made.indexOf(box.clickedButton()));
    }

    void showSheetAlert(QWidget* window, const QString& message, const QString& informativeText) override {
        auto* box = new QMessageBox(QMessageBox::Information, QString(), message, QMessageBox::Ok, window);
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(informativeText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        if (window) {
            // Modality must be set before the box is shown to take effect.
            box->setWindowModality(Qt::WindowModal);
            box->open();
        } else {
            box->setWindowModality(Qt::ApplicationModal);
            box->show();
        }
    }
};

} // namespace

std::shared_ptr<MainWindowDialogs> MainWindowDialogs::makeDefault() {
    return std::make_shared<DefaultDialogs>();
}
