/*
 * Builds an error from an errno value: strerror() supplies the reason in the message, and the
 * number is kept as both code and systemError.
 */
#include "Platform/DocumentError.h"

#include <cstring>

namespace Platform {

DocumentError DocumentError::fromErrno(int errorNumber, const QString& action, const QString& path) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errorNumber));
    DocumentError error(QStringLiteral("POSIX"), errorNumber,
                        QStringLiteral("Could not %1 “%2”: %3").arg(action, path, reason));
    error.setSystemError(errorNumber);
    return error;
}

} // namespace Platform
