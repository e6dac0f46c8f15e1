#include "Analytics/ui/ReportDialogs.h"

#include "Controls/ui/ModalMessageBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class ModalReportDialogs : public ReportDialogs {
public:
    void showAlert(QWidget* parent, const QString& message, const QString& informativeText) override {
        ModalMessageBox::inform(parent, message, informativeText);
    }

    // The last of two or more buttons cancels; the others accept.
    int ask(QWidget* parent, const QString& message, const QString& informativeText,
            const QStringList& buttons) override {
        return ModalMessageBox::ask(parent, message, informativeText, buttons, [](int index, int count) {
            return index == count - 1 && index > 0 ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        });
    }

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
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().constFirst();
    }

    void beep() override { QApplication::beep(); }
};

} // namespace

std::shared_ptr<ReportDialogs> ReportDialogs::makeDefault() {
    return std::make_shared<ModalReportDialogs>();
}
