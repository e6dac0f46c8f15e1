/*
 * Stops an open panel from closing while a typed name has nothing at its path. accept collects
 * such names and calls QFileDialog::accept only when there are none; otherwise it reports them
 * through showMissing and returns, which keeps the panel open. pathOf serves both the check and
 * the report, so the paths shown are those looked at. The name field is found by its object name
 * in Qt's own widget dialog; where there is no such field, no name counts as missing.
 */
#include "Controls/ui/CheckedOpenDialog.h"

#include "Controls/SentenceList.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace {

QString quotedTypedName(const QString& name) {
    return QStringLiteral("“") + name + QStringLiteral("”");
}

// "“a”", "“a” and “b”", "“a”, “b” and “c”".
QString listedTypedNames(const QStringList& names) {
    QStringList quotedNames;
    for (const QString& name : names) {
        quotedNames << quotedTypedName(name);
    }
    return sentenceList(quotedNames);
}

// The names of the field as the panel reads them: the texts between pairs of double quotes when
// there is a quote, else the whole text.
QStringList typedNamesIn(const QString& text) {
    // Without quotes the whole text is one name, so my clip.mp4 needs none.
    if (!text.contains(u'"')) {
        return text.isEmpty() ? QStringList() : QStringList{text};
    }
    QStringList names;
    const QStringList tokens = text.split(u'"');
    // Splitting at the quotes puts quoted texts at odd indexes: "a" "b" gives an empty text, a, a
    // space, b and an empty text.
    for (qsizetype i = 1; i < tokens.size(); i += 2) {
        if (!tokens.at(i).isEmpty()) {
            names << tokens.at(i);
        }
    }
    return names;
}

} // namespace

CheckedOpenDialog::CheckedOpenDialog(QWidget* parent, const QString& title)
    : QFileDialog(parent, title) {
    showMissing = [](QWidget* panel, const QString& message, const QString& detail) {
        QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::Ok, panel);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(detail.toHtmlEscaped());
        box.setWindowModality(Qt::WindowModal);
        box.exec();
    };
}

QStringList CheckedOpenDialog::missingTypedNames() const {
    const auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!field) {
        return {};
    }
    QStringList missing;
    for (const QString& name : typedNamesIn(field->text())) {
        // A folder exists too, so its name is not reported.
        if (!QFileInfo::exists(pathOf(name))) {
            missing << name;
        }
    }
    return missing;
}

QString CheckedOpenDialog::pathOf(const QString& typedName) const {
    QString path = typedName;
    // Only the user's own home is expanded: "~/clips" becomes the home path plus "/clips", while
    // "~clips" stays an ordinary name.
    if (path == u'~' || path.startsWith(QStringLiteral("~/"))) {
        path = QDir::homePath() + path.mid(1);
    }
    // An absolute path is kept and any other is taken from the panel's folder; cleanPath then
    // resolves "..", so "../a.mp4" in /v/day becomes /v/a.mp4.
    return QDir::cleanPath(directory().absoluteFilePath(path));
}

QString CheckedOpenDialog::missingMessage(const QStringList& names) {
    return names.size() == 1 ? quotedTypedName(names.front()) + QStringLiteral(" was not found")
                             : QStringLiteral("%1 of the names typed were not found").arg(names.size());
}

QString CheckedOpenDialog::missingDetail(const QStringList& paths) {
    QStringList shown;
    for (const QString& path : paths) {
        shown << QDir::toNativeSeparators(path);
    }
    return QStringLiteral("Nothing is at %1, so nothing was opened and no file was moved. Check the names, "
                          "or choose the files in the list.")
        .arg(listedTypedNames(shown));
}

void CheckedOpenDialog::accept() {
    // Only panels that open existing files; a folder typed into the field is opened by the panel.
    const bool opensFiles =
        fileMode() == QFileDialog::ExistingFile || fileMode() == QFileDialog::ExistingFiles;
    // In the other modes the list stays empty and the base class decides alone.
    const QStringList missing = opensFiles ? missingTypedNames() : QStringList();
    if (missing.isEmpty()) {
        QFileDialog::accept();
        return;
    }
    // Without a callback the names are still refused, just silently.
    if (showMissing) {
        QStringList paths;
        for (const QString& name : missing) {
            paths << pathOf(name);
        }
        showMissing(this, missingMessage(missing), missingDetail(paths));
    }
    if (auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        // The text is left unselected, so that one wrong name can be corrected among several.
        field->setFocus(Qt::OtherFocusReason);
    }
}
