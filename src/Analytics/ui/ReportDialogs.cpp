/*
 * Supplies the default dialogs for messages, questions, name entry and choosing a save path. Each
 * call builds its dialog on the stack, blocks in exec until the user is done and returns a plain
 * result. The event loop keeps running meanwhile, so callers can find their own state changed
 * afterwards. No state is kept between calls.
 */
#include "Analytics/ui/ReportDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Report names come from files: the informative text is escaped and marked as rich text so that
// nothing in it is read as markup.
QString asRichText(const QString& text) {
    // Escaping turns a less-than sign in a name into its entity, and the outer tags make Qt decode
    // it again, so the name appears as written.
    return QStringLiteral("<html>") + text.toHtmlEscaped() + QStringLiteral("</html>");
}

class ModalReportDialogs : public ReportDialogs {
public:
    void showAlert(QWidget* parent, const QString& message, const QString& informativeText) override {
        QMessageBox box(QMessageBox::Information, message, message, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(asRichText(informativeText));
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    }

    // Returns the position of the clicked button in the list, or -1 if there was none. Callers put
    // the action first and compare with 0.
    int ask(QWidget* parent, const QString& message, const QString& informativeText,
            const QStringList& buttons) override {
        QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::NoButton, parent);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(asRichText(informativeText));
        box.setWindowModality(Qt::ApplicationModal);
        QList<QPushButton*> added;
        for (int i = 0; i < buttons.size(); ++i) {
            // The last of several buttons gets the reject role, which lets Escape stand for it. A
            // lone button is an accept button.
            added << box.addButton(buttons.at(i), i == buttons.size() - 1 && i > 0 ? QMessageBox::RejectRole
                                                                                   : QMessageBox::AcceptRole);
        }
        if (!added.isEmpty()) {
            // Return triggers the first button, which is the action itself.
            box.setDefaultButton(added.first());
        }
        box.exec();
        // With no clicked button the cast yields null, which isn't in the list, so the result is
        // -1.
        return int(added.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    }

    // Returns the text exactly as entered, which can be empty; no value means the dialog was
    // dismissed. Trimming is left to the caller.
    std::optional<QString> promptForText(QWidget* parent, const QString& title, const QString& message,
                                         const QString& confirm, const QString& initial) override {
        QDialog dialog(parent);
        dialog.setWindowTitle(title);
        dialog.setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(&dialog);
        auto* heading = new QLabel(title, &dialog);
        heading->setTextFormat(Qt::PlainText);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        layout->addWidget(heading);
        // Without a message the label is left out, so it takes no space in the layout.
        if (!message.isEmpty()) {
            auto* text = new QLabel(message, &dialog);
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            layout->addWidget(text);
        }
        auto* field = new QLineEdit(initial, &dialog);
        field->setPlaceholderText(QStringLiteral("Report name"));
        field->setFixedSize(240, 24);
        layout->addWidget(field);
        auto* buttons = new QDialogButtonBox(&dialog);
        buttons->addButton(confirm, QDialogButtonBox::AcceptRole)->setDefault(true);
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        field->setFocus();
        // With the initial name selected, typing replaces it at once.
        field->selectAll();
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        return field->text();
    }

    std::optional<QString> chooseFileToSave(QWidget* parent, const QString& title,
                                            const QString& proposedPath, const QString& nameFilter) override {
        QFileDialog dialog(parent, title, proposedPath);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(nameFilter);
        dialog.selectFile(proposedPath);
        dialog.setWindowModality(Qt::ApplicationModal);
        // An accepted dialog without a file is treated like a cancelled one.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().constFirst();
    }

    void beep() override { QApplication::beep(); }
};

} // namespace

// Each call makes a new object, which lives as long as someone holds the pointer.
std::shared_ptr<ReportDialogs> ReportDialogs::makeDefault() {
    return std::make_shared<ModalReportDialogs>();
}
