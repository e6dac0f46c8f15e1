/*
 * Puts up the file panels, alerts and progress of an import or export on one window. The sheets
 * are opened without waiting: each reports through its finished signal to a completion and then
 * deletes itself. askModal() is the exception, as it blocks in exec() and returns the answer.
 * Alerts and questions share makeBox(), whose list of added buttons turns the clicked button back
 * into the caller's index. Progress lives as long as the caller holds the object it was given.
 */
#include "Controls/ui/InterchangeDialogPresenter.h"

#include "Controls/ui/AlertBoxes.h"
#include "Controls/ui/CheckedSaveDialog.h"
#include "Controls/ui/FilePanels.h"
#include "Controls/ui/TrackImportSyncDialog.h"

#include <algorithm>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>

namespace {

// Builds Qt's filter form: title "Import" with types csv and xml gives "Import (*.csv *.xml)".
// Types come without a dot, since it is added here.
QString nameFilter(const QString& title, const QStringList& types) {
    QStringList patterns;
    for (const QString& type : types) {
        patterns << QStringLiteral("*.") + type;
    }
    return (title.isEmpty() ? QStringLiteral("Files") : title) + QStringLiteral(" (") + patterns.join(u' ') +
           u')';
}

// Opens `dialog` as a sheet on `window` (application-modal without one).
void openAsSheet(QDialog* dialog, QWidget* window) {
    // The dialog frees itself once closed, so callers keep no pointer to it and read its result
    // inside the finished handler.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
}

// `added` receives the buttons in the order of their titles; callers look the clicked button up in
// it, so its positions must match `buttons`.
QMessageBox* makeBox(InterchangeDialogs::AlertStyle style, const QString& message,
                     const QString& informativeText, const QStringList& buttons, QWidget* parent,
                     QList<QAbstractButton*>& added) {
    auto* box = new QMessageBox(style == InterchangeDialogs::AlertStyle::warning ? QMessageBox::Warning
                                                                                 : QMessageBox::Information,
                                message, message, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    // Escaping comes before the line breaks are replaced; the other way round, the inserted break
    // tags would be escaped and shown as text.
    box->setInformativeText(informativeText.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
    const QStringList titles = buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : buttons;
    for (int i = 0; i < titles.size(); ++i) {
        QPushButton* button =
            box->addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        added << button;
    }
    box->setDefaultButton(static_cast<QPushButton*>(added.at(AlertBoxes::defaultButtonIndex(titles))));
    // Escape and the close box answer with the only button, or with a last button titled exactly
    // "Cancel". For other sets Qt decides: it takes a lone reject-role button, so with two buttons
    // the second one.
    if (titles.size() == 1) {
        box->setEscapeButton(added.front());
    } else if (titles.last() == QLatin1String("Cancel")) {
        box->setEscapeButton(added.last());
    }
    return box;
}

} // namespace

// Sheets need the top-level window, which may not be the widget passed in. The pointer clears if
// that window is destroyed, and later dialogs then open without a parent.
InterchangeDialogPresenter::InterchangeDialogPresenter(QWidget* window)
    : m_window(window ? window->window() : nullptr) {}

void InterchangeDialogPresenter::chooseFile(const OpenPanel& panel,
                                            std::function<void(std::optional<QString> path)> completion) {
    auto* dialog = new QFileDialog(m_window, panel.title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(nameFilter(panel.title, panel.fileTypes));
    if (!panel.message.isEmpty()) {
        dialog->setLabelText(QFileDialog::LookIn, panel.message);
    }
    FilePanels::prepare(*dialog);
    // finished comes for both accept and cancel, so the caller hears back either way. The result
    // code is checked as well as the list, because a cancelled dialog can still report a
    // selection.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, completion = std::move(completion)](int result) {
                         const QStringList files = dialog->selectedFiles();
                         if (completion) {
                             completion(result == QDialog::Accepted && !files.isEmpty()
                                            ? std::optional<QString>(files.front())
                                            : std::nullopt);
                         }
                     });
    openAsSheet(dialog, m_window);
}

void InterchangeDialogPresenter::chooseSaveLocation(
    const SavePanel& panel, std::function<void(std::optional<QString> path)> completion) {
    auto* dialog = new CheckedSaveDialog(m_window, QString(), panel.fileType, panel.refusal, false);
    FilePanels::prepareExport(*dialog, panel.fileType);
    dialog->selectFile(panel.proposedName);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, completion = std::move(completion)](int result) {
                         const QStringList files = dialog->selectedFiles();
                         if (completion) {
                             completion(result == QDialog::Accepted && !files.isEmpty()
                                            ? std::optional<QString>(files.front())
                                            : std::nullopt);
                         }
                     });
    openAsSheet(dialog, m_window);
}

void InterchangeDialogPresenter::showAlert(AlertStyle style, const QString& message,
                                           const QString& informativeText, const QStringList& buttons,
                                           std::function<void(int button)> completion) {
    QList<QAbstractButton*> added;
    QMessageBox* box = makeBox(style, message, informativeText, buttons, m_window, added);
    QObject::connect(box, &QDialog::finished, box, [box, added, completion = std::move(completion)](int) {
        if (completion) {
            // The position in `buttons`, or -1 when the box finished without a clicked button.
            // With an empty `buttons`, the added OK is 0.
            completion(int(added.indexOf(box->clickedButton())));
        }
    });
    openAsSheet(box, m_window);
}

int InterchangeDialogPresenter::askModal(AlertStyle style, const QString& message,
                                         const QString& informativeText, const QStringList& buttons) {
    QList<QAbstractButton*> added;
    QMessageBox* box = makeBox(style, message, informativeText, buttons, m_window, added);
    // This box does not go through openAsSheet(), so it has no delete-on-close: it must outlive
    // exec() for clickedButton() to be read, and is deleted by hand afterwards.
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    const int chosen = int(added.indexOf(box->clickedButton()));
    delete box;
    return chosen;
}

void InterchangeDialogPresenter::chooseImportAnchor(
    SharedImportAnchorCandidates candidates, const QString& howRead,
    std::function<void(std::optional<ImportAnchor> anchor)> completion) {
    TrackImportSyncDialog::show(m_window, std::move(candidates), std::move(completion), howRead);
}

namespace {

// `title` as a sheet no wider than `widest` shows it whole in its title bar: as it is when it fits;
// else the name it quotes (between “ and ”) gives way in the middle, never the words around it.
QString fittedTitle(const QString& title, int widest) {
    // First opening and last closing quote, so quotes inside the name stay part of it. A title
    // without a quoted name, or with an empty one, is returned as it is, even when too wide.
    const qsizetype open = title.indexOf(u'“');
    const qsizetype close = title.lastIndexOf(u'”');
    if (AlertBoxes::widthForTitle(title) <= widest || open < 0 || close <= open + 1) {
        return title;
    }
    const QString name = title.mid(open + 1, close - open - 1);
    const QFontMetrics metrics(AlertBoxes::titleFont());
    QString fitted = title;
    for (int nameWidth = metrics.horizontalAdvance(name); nameWidth > 0;) {
        const int over = AlertBoxes::widthForTitle(fitted) - widest;
        if (over <= 0) {
            break;
        }
        // Takes off a little less than the excess and measures again: 110 pixels over narrows the
        // name by 100. The minimum of 4 makes each pass progress, so the loop ends; once no name
        // width is left, the title may still be too wide.
        nameWidth -= std::max(over * 10 / 11, 4);
        // Cut from the full name each time, so ellipses do not pile up.
        fitted = title.left(open + 1) + metrics.elidedText(name, Qt::ElideMiddle, std::max(nameWidth, 0)) +
                 title.mid(close);
    }
    return fitted;
}

class ProgressSheet : public InterchangeDialogs::Progress {
public:
    // The widest a progress sheet grows for its title.
    static constexpr int kWidest = 640;

    ProgressSheet(QWidget* window, const QString& title, std::function<void()> onCancel) {
        const QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
        // At most nine tenths of the screen's free width: 540 on a screen of 600, but 640 on one
        // of 1920.
        const int widest = screen ? std::min(kWidest, screen->availableGeometry().width() * 9 / 10) : kWidest;
        const QString shown = fittedTitle(title, widest);
        m_dialog = new QProgressDialog(shown, QStringLiteral("Cancel"), 0, 1000, window);
        m_dialog->setWindowTitle(shown);
        // Wide enough for the window manager to show the whole title (the dialog would otherwise be
        // as narrow as its bar, and the title bar would cut the title to its first letters).
        const int width =
            std::max(m_dialog->sizeHint().width(), std::min(AlertBoxes::widthForTitle(shown), widest));
        m_dialog->setMinimumWidth(width);
        m_dialog->resize(width, m_dialog->sizeHint().height());
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(500);
        // Without these two, Qt would reset and hide the dialog when its value reaches the
        // maximum; it should stay until this object goes.
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setValue(0);
        QObject::connect(m_dialog, &QProgressDialog::canceled, m_dialog, [onCancel = std::move(onCancel)] {
            if (onCancel) {
                onCancel();
            }
        });
    }
    ~ProgressSheet() override {
        if (m_dialog) {
            m_dialog->deleteLater(); // never inside its own signal
        }
    }
    void update(double fraction) override {
        // A cancelled dialog is hidden, and another setValue() could bring it up again.
        if (m_dialog && !m_dialog->wasCanceled()) {
            // A fraction of 1 gives 999 of 1000, so the bar stays just short of its end. On a
            // modal dialog setValue() also processes events, so onCancel can run inside this call.
            m_dialog->setValue(int(std::clamp(fraction, 0.0, 1.0) * 999));
        }
    }

private:
    // The window, as parent, may delete the dialog first; the pointer then clears, and update()
    // and the destructor do nothing.
    QPointer<QProgressDialog> m_dialog;
};

} // namespace

// The caller must keep the returned pointer for as long as the work runs: dropping the last copy
// removes the dialog.
std::shared_ptr<InterchangeDialogs::Progress>
InterchangeDialogPresenter::showProgress(const QString& title, std::function<void()> onCancel) {
    return std::make_shared<ProgressSheet>(m_window, title, std::move(onCancel));
}
