#include "Controls/ui/AlertBoxes.h"

namespace AlertBoxes {

QMessageBox::Icon choiceIcon(const QStringList& buttons) {
    static const QStringList destructive{QStringLiteral("Replace"), QStringLiteral("Delete"),
                                         QStringLiteral("Discard"), QStringLiteral("Don't Save"),
                                         QStringLiteral("Remove"),  QStringLiteral("Overwrite")};
    for (const QString& button : buttons) {
        for (const QString& word : destructive) {
            if (button.startsWith(word, Qt::CaseInsensitive))
                return QMessageBox::Warning;
        }
    }
    return QMessageBox::Question;
}

} // namespace AlertBoxes
