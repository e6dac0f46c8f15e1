#include "TagWindows/ui/TagWindowDialogs.h"

#include "Controls/ui/FilePanels.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Names and file paths in messages are plain text; the informative text is always shown as rich
// text, so it is escaped and marked as such.
QString asRichText(const QString& text) {
    return QStringLiteral("<html>") + text.toHtmlEscaped() + QStringLiteral("</html>");
}

class ModalDialogs : public TagWindowDialogs {
public:
    void showAlert(QWidget* parent, const QString& title, const QString& message) override {
        QMessageBox box(QMessageBox::Information, title, title, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(asRichText(message));
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    }

    int ask(QWidget* parent, const QString& message, const QString& informativeText,
            const QStringList& buttons) override {
        QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::NoButton, parent);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(asRichText(informativeText));
        box.setWindowModality(Qt::ApplicationModal);
        QList<QPushButton*> added;
        for (int i = 0; i < buttons.size(); ++i) {
            const QMessageBox::ButtonRole role = i == 0                    ? QMessageBox::AcceptRole
                                                 : i == buttons.size() - 1 ? QMessageBox::RejectRole
                                                                           : QMessageBox::DestructiveRole;
            added << box.addButton(buttons.at(i), role);
        }
        if (!added.isEmpty()) {
            box.setDefaultButton(added.first());
        }
        box.exec();
        return int(added.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    }

    std::optional<QString> chooseFileToOpen(QWidget* parent, const QString& title,
                                            const QStringList& nameFilters) override {
        QFileDialog dialog(parent, title);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(nameFilters);
        FilePanels::prepare(dialog);
        dialog.setWindowModality(Qt::ApplicationModal);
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
        dialog.selectFile(proposedPath);
        dialog.setWindowModality(Qt::ApplicationModal);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().constFirst();
    }

    void popUpMenu(QMenu* menu, const QPoint& globalPosition) override { menu->exec(globalPosition); }

    void beep() override { QApplication::beep(); }
};

} // namespace

std::shared_ptr<TagWindowDialogs> TagWindowDialogs::makeDefault() {
    return std::make_shared<ModalDialogs>();
}
