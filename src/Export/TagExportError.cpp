/*
 * Builds the errors of a tag export from a case: each gets a domain, the case's integer value as
 * its code, a description and sometimes a reason with advice. The public constructor takes its
 * texts from the two lookup functions here. The named factories supply texts that depend on the
 * failing request, and both routes end in the same private constructor.
 */
#include "Export/TagExportError.h"

namespace {

const QString kTagErrorDomain = QStringLiteral("TagExportManager.ExportError");

// The switch has no default, so a compiler can warn when a new case lacks a text. The empty return
// is reached only by a value outside the enum.
QString tagErrorDescription(TagExportError::Case errorCase) {
    using Case = TagExportError::Case;
    switch (errorCase) {
    case Case::sourceUnavailable:
        return QStringLiteral("A video in this selection could not be found");
    case Case::noTagsSelected:
        return QStringLiteral("No tags selected for export");
    case Case::compositionFailed:
        return QStringLiteral("Failed to create video composition");
    case Case::exportSessionFailed:
        return QStringLiteral("Failed to create export session");
    case Case::exportCancelled:
        return QStringLiteral("Export was cancelled");
    case Case::unknownError:
        return QStringLiteral("An unknown error occurred during export");
    case Case::exportInProgress:
        return QStringLiteral("An export of tags is already running");
    case Case::destinationRefused:
        return QStringLiteral("The movie cannot be written there");
    }
    return {};
}

// Only exportInProgress has a fixed reason. The factories below bring their own, and the other
// cases carry none.
std::optional<QString> tagErrorReason(TagExportError::Case errorCase) {
    if (errorCase == TagExportError::Case::exportInProgress)
        return QStringLiteral("Wait until it has finished, then export again.");
    return std::nullopt;
}

} // namespace

TagExportError::TagExportError(Case errorCase)
    : TagExportError(errorCase, tagErrorDescription(errorCase), tagErrorReason(errorCase)) {}

TagExportError::TagExportError(Case errorCase, QString text, std::optional<QString> why)
    : ExportFailure(kTagErrorDomain, static_cast<int>(errorCase), std::move(text), std::move(why))
    , m_case(errorCase) {}

// A count of 1 gives ", so 1 selected tag cannot be exported" and 3 gives "3 selected tags". The
// tail is filled in before it is joined to the sentence with the video's name, so a "%1" in a file
// name cannot take its number.
TagExportError TagExportError::sourceUnavailable(const QStringList& names, int tagCount) {
    const QString tail = QStringLiteral(", so %1 selected tag%2 cannot be exported")
                             .arg(tagCount)
                             .arg(tagCount == 1 ? QString() : QStringLiteral("s"));
    if (names.size() == 1)
        return TagExportError(Case::sourceUnavailable,
                              QStringLiteral("The video \"%1\" could not be found").arg(names.front()) + tail,
                              QStringLiteral("Relink the video in the project, then export again."));
    // With several videos the description gives only their number, and the names move to the
    // reason.
    return TagExportError(Case::sourceUnavailable,
                          QStringLiteral("%1 videos in this selection could not be found").arg(names.size()) +
                              tail,
                          QStringLiteral("Missing: %1. Relink them in the project, then export again.")
                              .arg(names.join(QStringLiteral(", "))));
}

TagExportError TagExportError::destinationRefused(const QString& why) {
    return TagExportError(Case::destinationRefused, tagErrorDescription(Case::destinationRefused), why);
}
