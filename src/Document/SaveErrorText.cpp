/*
 * Turns a failed save into the alert's reason and advice, and tells whether lack of room caused
 * it. Both public functions first reduce the error to one errno through the same helper, so the
 * description's wording plays no part in the choice.
 */
#include "Document/SaveErrorText.h"

#include <cerrno>

namespace {

// The errno behind the error: recorded by the platform layer, or the code of a POSIX error.
int systemErrorOf(const Platform::DocumentError& error) {
    // A recorded value wins even over a POSIX code. With nothing recorded, an error of another
    // domain gives 0, which matches no case below, so its code is not mistaken for an errno.
    if (error.systemError() != 0)
        return error.systemError();
    return error.domain() == QLatin1String("POSIX") ? error.code() : 0;
}

} // namespace

SaveErrorText saveErrorText(const Platform::DocumentError& error) {
    const QString elsewhere =
        QStringLiteral("Your changes are still open. Choose File ▸ Save As… to save them in "
                       "another place.");
    switch (systemErrorOf(error)) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return {QStringLiteral("The disk is full."),
                QStringLiteral("Your changes are still open. Free some space on the disk and save again, or "
                               "choose File ▸ Save As… to save the project on another disk.")};
    case EACCES:
    case EPERM:
        return {QStringLiteral("You cannot write to this folder."),
                QStringLiteral("Your changes are still open. Choose File ▸ Save As… to save the project in a "
                               "folder of yours, such as Documents.")};
    case EROFS:
        return {QStringLiteral("This disk is read-only."),
                QStringLiteral("Your changes are still open. Choose File ▸ Save As… to save the project on "
                               "another disk, such as your Documents folder.")};
    default:
        return {error.description(), elsewhere};
    }
}

bool saveFailedForLackOfRoom(const Platform::DocumentError& error) {
    const int code = systemErrorOf(error);
    // The same codes as the first group in saveErrorText; change both together, or the alert and
    // this answer disagree.
    return code == ENOSPC || code == EDQUOT || code == EFBIG;
}
