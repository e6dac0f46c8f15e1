#include "Controls/ui/FilePanels.h"

#include "Platform/StandardPaths.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTreeView>

#include <algorithm>

namespace FilePanels {
namespace {

// Fits the detail list's columns once the dialog shows its folder: the name takes what the size,
// kind and date leave. Removes itself after the first show.
class ColumnFitter : public QObject {
public:
    explicit ColumnFitter(QFileDialog* dialog)
        : QObject(dialog) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* list = watched->findChild<QTreeView*>(QStringLiteral("treeView"))) {
                QHeaderView* header = list->header();
                header->setStretchLastSection(false);
                for (int column = 1; column < header->count(); ++column) {
                    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
                }
                header->setSectionResizeMode(0, QHeaderView::Stretch);
            }
            watched->removeEventFilter(this);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }
};

QString& lastDirectory() {
    static QString directory; // main thread only
    return directory;
}

// The folder a panel was accepted in: that of the file chosen, which may be typed with a folder of
// its own ("/home/me/Desktop/game.mp4"), else the folder the panel shows. A panel that picks folders
// (a project package) was accepted in the folder it shows.
QString acceptedFolder(const QFileDialog& dialog) {
    if (dialog.fileMode() != QFileDialog::Directory) {
        const QStringList chosen = dialog.selectedFiles();
        if (!chosen.isEmpty() && !chosen.front().isEmpty()) {
            const QFileInfo file(chosen.front());
            if (file.isDir()) {
                return file.absoluteFilePath(); // nothing named: the panel hands over its folder
            }
            if (file.absoluteDir().exists()) {
                return file.absolutePath();
            }
        }
    }
    return dialog.directory().absolutePath();
}

} // namespace

QString& lastExportDirectory() {
    static QString directory; // main thread only
    return directory;
}

void forgetLastDirectory() {
    lastDirectory().clear();
    lastExportDirectory().clear();
}

QString typeFilter(const QString& extension) {
    static const QHash<QString, QString> names{
        {QStringLiteral("mp4"), QStringLiteral("MPEG-4 Movie")},
        {QStringLiteral("mov"), QStringLiteral("QuickTime Movie")},
        {QStringLiteral("zentu"), QStringLiteral("Zentu Project")},
        {QStringLiteral("zentu-stack"), QStringLiteral("Zentu Stack")},
        {QStringLiteral("zentu-track"), QStringLiteral("Zentu Track")},
        {QStringLiteral("zentu-tags"), QStringLiteral("Zentu Tag Templates")},
        {QStringLiteral("csv"), QStringLiteral("CSV Spreadsheet")},
        {QStringLiteral("xml"), QStringLiteral("XML Document")},
        {QStringLiteral("png"), QStringLiteral("PNG Image")},
        {QStringLiteral("pdf"), QStringLiteral("PDF Document")},
    };
    const QString lower = extension.toLower();
    const QString name = names.value(lower, lower.toUpper() + QStringLiteral(" File"));
    return name + QStringLiteral(" (*.") + lower + u')';
}

void prepareExport(QFileDialog& dialog, const QString& extension) {
    dialog.setNameFilter(typeFilter(extension));
    QString folder = lastExportDirectory();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        const bool movie = extension.compare(QStringLiteral("mp4"), Qt::CaseInsensitive) == 0 ||
                           extension.compare(QStringLiteral("mov"), Qt::CaseInsensitive) == 0;
        const QString movies = Platform::StandardPaths::movies();
        const QString documents = Platform::StandardPaths::documents();
        folder = movie && QFileInfo(movies).isDir() ? movies
                 : QFileInfo(documents).isDir()     ? documents
                                                    : Platform::StandardPaths::home();
    }
    prepare(dialog, folder);
    QObject::connect(&dialog, &QFileDialog::accepted, &dialog,
                     [&dialog] { lastExportDirectory() = acceptedFolder(dialog); });
}

QString defaultDirectory() {
    if (!lastDirectory().isEmpty() && QFileInfo(lastDirectory()).isDir()) {
        return lastDirectory();
    }
    const QString documents = Platform::StandardPaths::documents();
    return QFileInfo(documents).isDir() ? documents : Platform::StandardPaths::home();
}

void prepare(QFileDialog& dialog, const QString& directory) {
    dialog.setDirectory(!directory.isEmpty() && QFileInfo(directory).isDir() ? directory
                                                                             : defaultDirectory());
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    QSize size(kPreferredWidth, kPreferredHeight);
    if (const QScreen* screen = dialog.screen()) {
        // Never more than nine tenths of the screen, so its frame and buttons stay on it.
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    }
    dialog.resize(size.expandedTo(dialog.minimumSizeHint()));
    // A long filter name must not take the row from the file name field.
    if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        types->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        types->setMinimumContentsLength(16);
    }
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name->setMinimumWidth(std::min(360, size.width() / 2));
    }
    new ColumnFitter(&dialog);
    QObject::connect(&dialog, &QFileDialog::accepted, &dialog,
                     [&dialog] { lastDirectory() = acceptedFolder(dialog); });
}

} // namespace FilePanels
