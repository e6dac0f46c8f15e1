/*
 * Implements the dialog interface with blocking calls: each message box, file panel or menu runs
 * its own event loop and the caller continues with the answer. Other events are still handled
 * meanwhile, so callers must expect state to have changed on return.
 */
#include "TagWindows/ui/TagWindowDialogs.h"

#include "Controls/ui/FilePanels.h"
#include "Controls/ui/ModalMessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {

class ModalDialogs : public TagWindowDialogs {
public:
    void showAlert(QWidget* parent, const QString& title, const QString& message) override {
        ModalMessageBox::inform(parent, title, message);
    }

    // The first button accepts, the last cancels, the ones between are destructive.
    int ask(QWidget* parent, const QString& message, const QString& informativeText,
            const QStringList& buttons) override {
        // With three buttons, index 0 accepts, 1 is destructive and 2 rejects. A single button is
        // both first and last; the first test wins, so it accepts.
        return ModalMessageBox::ask(parent, message, informativeText, buttons, [](int index, int count) {
            return index == 0           ? QMessageBox::AcceptRole
                   : index == count - 1 ? QMessageBox::RejectRole
                                        : QMessageBox::DestructiveRole;
        });
    }

    std::optional<QString> chooseFileToOpen(QWidget* parent, const QString& title,
                                            const QStringList& nameFilters) override {
        QFileDialog dialog(parent, title);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(nameFilters);
        FilePanels::prepare(dialog);
        dialog.setWindowModality(Qt::ApplicationModal);
        // An accepted dialog without a selection counts as cancelled, which also makes
        // constFirst() below valid.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().constFirst();
    }

    std::optional<QString> chooseFileToSave(QWidget* parent, const QString& title,
                                            const QString& proposedPath, const QString& nameFilter) override {
        QFileDialog dialog(parent, title, proposedPath);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(nameFilter);
        FilePanels::prepare(dialog, QFileInfo(proposedPath).path());
        // Selected after prepare, so the proposed file name is the last selection made before the
        // panel opens.
        dialog.selectFile(proposedPath);
        dialog.setWindowModality(Qt::ApplicationModal);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().constFirst();
    }

    // The action that exec returns is discarded, so menu items must do their work through their
    // own signals.
    void popUpMenu(QMenu* menu, const QPoint& globalPosition) override { menu->exec(globalPosition); }

    void beep() override { QApplication::beep(); }
};

} // namespace

std::shared_ptr<TagWindowDialogs> TagWindowDialogs::makeDefault() {
    // The implementation holds no state, so separate instances are interchangeable.
    return std::make_shared<ModalDialogs>();
}
