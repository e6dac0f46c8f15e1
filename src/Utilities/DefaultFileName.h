#pragma once

#include <QDateTime>
#include <QString>

// Default names of saved and exported files and of capture and recording files. The name is used as
// given; making it safe for a path is the caller's step.
namespace DefaultFileName {
// "yyyy.MM.dd_" + name, the date in local time ("2026.03.05_Game").
QString make(const QString& name, const QDateTime& date);
// make() + "_HHmmss" on a 24-hour clock ("2026.03.05_Game_140709").
QString makeUnique(const QString& name, const QDateTime& date);
} // namespace DefaultFileName
