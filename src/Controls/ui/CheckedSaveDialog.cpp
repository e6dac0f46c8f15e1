/*
 * Lets a save panel close only when the refusal callback has no objection to the final path.
 * accept completes the name with withExtension, asks m_refusal, and either calls
 * QFileDialog::accept or shows the reason and stays open. chosenPath applies the same
 * withExtension, so it returns the path that was checked, whereas selectedFiles may lack the
 * forced extension.
 */
#include "Controls/ui/CheckedSaveDialog.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

CheckedSaveDialog::CheckedSaveDialog(QWidget* parent, const QString& title, const QString& extension,
                                     Refusal refusal, bool forcesExtension)
    : QFileDialog(parent, title)
    , m_extension(extension)
    , m_refusal(std::move(refusal))
    , m_forcesExtension(forcesExtension) {
    setAcceptMode(QFileDialog::AcceptSave);
    // Covers names with no suffix; withExtension handles those with a different one.
    setDefaultSuffix(extension);
    showRefusal = [](QWidget* panel, const QString& message, const QString& why) {
        QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::Ok, panel);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(why);
        box.setWindowModality(Qt::WindowModal);
        box.exec();
    };
}

QString CheckedSaveDialog::withExtension(const QString& path) const {
    // With "mp4", "clip.MP4" stays as it is and "clip.mov" becomes "clip.mov.mp4".
    if (!m_forcesExtension || m_extension.isEmpty() || path.endsWith(u'.' + m_extension, Qt::CaseInsensitive))
        return path;
    return path + u'.' + m_extension;
}

QString CheckedSaveDialog::chosenPath() const {
    const QStringList files = selectedFiles();
    return files.isEmpty() || files.front().isEmpty() ? QString() : withExtension(files.front());
}

void CheckedSaveDialog::accept() {
    const QStringList files = selectedFiles();
    // A folder typed into the name field is opened by the panel itself.
    if (!m_refusal || files.isEmpty() || files.front().isEmpty() || QFileInfo(files.front()).isDir()) {
        QFileDialog::accept();
        return;
    }
    const QString path = withExtension(files.front());
    // An empty optional means the file may be written; any text, even an empty one, refuses it.
    if (const std::optional<QString> why = m_refusal(path)) {
        if (showRefusal)
            showRefusal(this, QStringLiteral("“%1” cannot be written there").arg(QFileInfo(path).fileName()),
                        *why);
        // Back in the name field, its text chosen: the next name typed replaces it.
        if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            name->setFocus(Qt::OtherFocusReason);
            name->selectAll();
        }
        // Returning without the base accept is what keeps the panel open, with or without a
        // showRefusal callback.
        return;
    }
    QFileDialog::accept();
}
