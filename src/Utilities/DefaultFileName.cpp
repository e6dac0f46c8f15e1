#include "Utilities/DefaultFileName.h"

#include <QLocale>

namespace DefaultFileName {

// Digits stay ASCII whatever the user's locale: these names end up in file names.
QString make(const QString& name, const QDateTime& date) {
    return QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy.MM.dd")) + QLatin1Char('_') + name;
}

QString makeUnique(const QString& name, const QDateTime& date) {
    return make(name, date) + QLatin1Char('_') +
           QLocale::c().toString(date.toLocalTime(), QStringLiteral("HHmmss"));
}

} // namespace DefaultFileName
