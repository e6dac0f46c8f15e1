/*
 * Builds the Qt dialogs behind the footage and project commands. The helpers turn a panel
 * description into settings on a file dialog, shared by the free-standing and the modal variant of
 * each panel. The dialogs that return at once live on the heap, delete themselves on close and
 * pass any answer to a callback; the ones that wait live on the stack and answer by return value.
 * Callers get the implementation from makeDefault, and it keeps no state between calls.
 */
#include "App/FootageDialogs.h"

#include "App/VideoReorderViewController.h"
#include "Controls/ui/AlertBoxes.h"
#include "Controls/ui/CheckedOpenDialog.h"
#include "Controls/ui/FilePanels.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>

namespace {

// The filter by what it chooses (the panel's title goes in its title bar): these panels choose
// either project packages or videos.
QString nameFilter(const FootageDialogs::OpenPanel& panel) {
    QStringList patterns;
    // Extensions mov and mp4 give the filter Videos (*.mov *.mp4).
    for (const QString& type : panel.fileTypes)
        patterns << QStringLiteral("*.") + type;
    const QString kind = panel.choosesPackages ? QStringLiteral("Zentu Projects") : QStringLiteral("Videos");
    return kind + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

// The panel's message in full, wrapped below the file list: a message of a sentence or more as the
// folder field's label would widen the panel past a small screen.
void addMessage(QFileDialog& dialog, const QString& message) {
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (message.isEmpty() || !grid)
        return;
    auto* label = new QLabel(message, &dialog);
    label->setObjectName(QStringLiteral("panelMessage"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // rowCount is one past the last row, so in a grid of four rows the label lands on row index 4,
    // below the rest, across all columns.
    grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
}

void configure(QFileDialog& dialog, const FootageDialogs::OpenPanel& panel) {
    dialog.setWindowTitle(panel.title);
    addMessage(dialog, panel.message);
    if (panel.choosesPackages) {
        // A project is a folder: the panel picks the package folder as one item.
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(panel.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                         : QFileDialog::ExistingFile);
    }
    dialog.setNameFilter(nameFilter(panel));
    FilePanels::prepare(dialog);
}

void configureSave(QFileDialog& dialog, const FootageDialogs::SavePanel& panel) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(panel.fileType);
    // A title Export Movie with type mov gives Export Movie (*.mov).
    dialog.setNameFilter(panel.title + QStringLiteral(" (*.") + panel.fileType + u')');
    // Labels are replaced only by text that is not empty; otherwise the dialog keeps its own
    // wording.
    if (!panel.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, panel.prompt);
    if (!panel.nameFieldLabel.isEmpty())
        dialog.setLabelText(QFileDialog::FileName, panel.nameFieldLabel);
    if (!panel.message.isEmpty())
        dialog.setLabelText(QFileDialog::LookIn, panel.message);
    FilePanels::prepare(dialog, panel.directory);
    dialog.selectFile(panel.proposedName);
}

// Wraps a dialog that can vanish first: it deletes itself on close and goes with its parent. The
// QPointer turns null then, so later calls do nothing, including the close in the destructor.
class ProgressDialogPanel : public FootageDialogs::ProgressPanel {
public:
    ProgressDialogPanel(QWidget* parent, const QString& title, std::function<void()> onCancel)
        : m_dialog(new QProgressDialog(title, QStringLiteral("Cancel"), 0, 1000, parent)) {
        m_dialog->setWindowTitle(title);
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Shown from the start; by default QProgressDialog holds back for a few seconds to see
        // whether the work is short.
        m_dialog->setMinimumDuration(0);
        // With these two left on, reaching 1000 would reset and hide the dialog; here a full bar
        // leaves it up.
        m_dialog->setAutoReset(false);
        m_dialog->setAutoClose(false);
        QObject::connect(m_dialog, &QProgressDialog::canceled, m_dialog, [onCancel = std::move(onCancel)] {
            if (onCancel)
                onCancel();
        });
        m_dialog->show();
    }
    ~ProgressDialogPanel() override { close(); }
    void setFraction(double fraction) override {
        // The bar runs from 0 to 1000: 0.25 gives 250, and 1.2 is held to 1000.
        if (m_dialog)
            m_dialog->setValue(int(std::clamp(fraction, 0.0, 1.0) * 1000));
    }
    void close() override {
        if (m_dialog)
            m_dialog->close();
    }

private:
    QPointer<QProgressDialog> m_dialog;
};

class DefaultFootageDialogs : public FootageDialogs {
public:
    void chooseFiles(QWidget* parent, const OpenPanel& panel,
                     std::function<void(const QStringList& paths)> completion) override {
        // A typed name that names no file is said and keeps the panel open: nothing is opened, and
        // no file is moved, from a list that lost a name.
        auto* dialog = new CheckedOpenDialog(parent);
        configure(*dialog, panel);
        // The call returns while the dialog is open, so the dialog has to look after its own
        // deletion.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::NonModal);
        // Emitted on accepting only, so Cancel never reaches completion. With the dialog as
        // context, the connection and the captured callback go when it is deleted.
        QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                         [completion = std::move(completion)](const QStringList& paths) {
                             if (!paths.isEmpty() && completion)
                                 completion(paths);
                         });
        dialog->show();
    }

    // Only the first path is returned, even if the panel allows several.
    std::optional<QString> chooseFileModal(QWidget* parent, const OpenPanel& panel) override {
        CheckedOpenDialog dialog(parent);
        configure(dialog, panel);
        dialog.setWindowModality(Qt::ApplicationModal);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }

    void chooseSaveLocation(QWidget* parent, const SavePanel& panel,
                            std::function<void(const QString& path)> completion) override {
        auto* dialog = new QFileDialog(parent, panel.title);
        configureSave(*dialog, panel);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::NonModal);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [completion = std::move(completion)](const QString& path) {
                             if (!path.isEmpty() && completion)
                                 completion(path);
                         });
        dialog->show();
    }

    std::optional<QString> chooseSaveLocationModal(QWidget* parent, const SavePanel& panel) override {
        QFileDialog dialog(parent, panel.title);
        configureSave(dialog, panel);
        // Blocks the parent's window and leaves the application's other windows usable; with no
        // parent there is no window to attach to, so the whole application is blocked.
        dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }

    void presentReorderSheet(QWidget* parent, const QList<QUrl>& urls,
                             std::function<void(const QList<QUrl>& ordered)> onComplete,
                             std::function<void()> onCancel) override {
        // The sheet becomes a direct child of the top-level window, and both the search below and
        // VideoOpening::reorderSheet look only at direct children; under another parent neither
        // would find it.
        QWidget* window = parent ? parent->window() : nullptr;
        // One sheet per window: a sheet still open is given up first.
        if (window) {
            if (auto* open =
                    window->findChild<VideoReorderViewController*>(QString(), Qt::FindDirectChildrenOnly))
                open->cancel();
        }
        auto* sheet = new VideoReorderViewController(urls, window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->onComplete = std::move(onComplete);
        sheet->onCancel = std::move(onCancel);
        sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        sheet->open();
    }

    void showSheetAlert(QWidget* window, const QString& message, const QString& informativeText) override {
        // A problem with the project or its videos: the caution icon, never the information one.
        auto* box = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::Ok, window);
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(informativeText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() makes the box a sheet on the window, show() leaves it free-standing. Neither
        // waits for the answer.
        if (window) {
            box->setWindowModality(Qt::WindowModal);
            box->open();
        } else {
            box->setWindowModality(Qt::ApplicationModal);
            box->show();
        }
    }

    void showAlert(QWidget* parent, const QString& message, const QString& informativeText) override {
        QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        // Escaping comes before the line breaks are replaced; the other way round the inserted
        // break tags would be escaped too and show up as text.
        box.setInformativeText(informativeText.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    }

    int ask(QWidget* parent, const QString& message, const QString& informativeText,
            const QStringList& buttons) override {
        QMessageBox box(AlertBoxes::choiceIcon(buttons), message, message, QMessageBox::NoButton, parent);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(informativeText.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
        box.setWindowModality(Qt::ApplicationModal);
        // Kept in the order of the labels, because the box may arrange its buttons by role and
        // platform; the answer is an index into this list, not a screen position.
        QList<QPushButton*> added;
        for (int i = 0; i < buttons.size(); ++i)
            added << box.addButton(buttons.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (const int defaultIndex = AlertBoxes::defaultButtonIndex(buttons); defaultIndex >= 0)
            box.setDefaultButton(added.at(defaultIndex));
        box.exec();
        // For Save, Discard and Cancel, clicking Discard gives 1. With no clicked button the cast
        // gives null, which is not in the list, so indexOf gives -1.
        return int(added.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    }

    std::unique_ptr<ProgressPanel> showProgress(QWidget* parent, const QString& title,
                                                std::function<void()> onCancel) override {
        // The caller owns the result, and dropping it closes the dialog through the destructor.
        return std::make_unique<ProgressDialogPanel>(parent, title, std::move(onCancel));
    }
};

} // namespace

std::shared_ptr<FootageDialogs> FootageDialogs::makeDefault() {
    return std::make_shared<DefaultFootageDialogs>();
}
