/*
 * Gives each stack export failure its domain, code and English text. Both public ways of building
 * one end in the private constructor, which hands the texts to ExportFailure and keeps the case
 * for comparison. The named factories add a reason the plain constructor leaves empty.
 */
#include "Export/StackExportError.h"

namespace {

const QString kStackErrorDomain = QStringLiteral("StackExportManager.StackExportError");

} // namespace

QString StackExportError::message(Case errorCase) {
    // Without a default label, compilers can warn when a new case has no text; the empty string
    // after the switch covers values outside the enum.
    switch (errorCase) {
    case Case::noItemsToExport:
        return QStringLiteral("No items to export");
    case Case::compositionFailed:
        return QStringLiteral("Failed to create video composition");
    case Case::exportSessionFailed:
        return QStringLiteral("Failed to create export session");
    case Case::exportCancelled:
        return QStringLiteral("Export was cancelled");
    case Case::stopFrameGenerationFailed:
        return QStringLiteral("Failed to generate stop frame video");
    case Case::unknownError:
        return QStringLiteral("An unknown error occurred during export");
    case Case::sourceUnavailable:
        return QStringLiteral("A video of this stack could not be found or read");
    case Case::destinationRefused:
        return QStringLiteral("The movie cannot be written there");
    }
    return {};
}

StackExportError::StackExportError(Case errorCase)
    : StackExportError(errorCase, message(errorCase), std::nullopt) {}

// The code is the case's position in the enum, such as 0 for noItemsToExport and 6 for
// sourceUnavailable, so inserting a case in the middle renumbers those after it.
StackExportError::StackExportError(Case errorCase, QString description, std::optional<QString> reason)
    : ExportFailure(kStackErrorDomain, static_cast<int>(errorCase), std::move(description), std::move(reason))
    , m_case(errorCase) {}

StackExportError StackExportError::sourceUnavailable(const QStringList& names) {
    // One name fits in the description itself. Several are counted there and listed in the reason:
    // two files give "2 videos" and "Missing: a.mov, b.mov".
    if (names.size() == 1)
        return StackExportError(Case::sourceUnavailable,
                                QStringLiteral("The video \"%1\" could not be found or read, so this stack "
                                               "cannot be exported")
                                    .arg(names.front()),
                                QStringLiteral("Relink the video in the project, then export again."));
    return StackExportError(Case::sourceUnavailable,
                            QStringLiteral("%1 videos of this stack could not be found or read, so it "
                                           "cannot be exported")
                                .arg(names.size()),
                            QStringLiteral("Missing: %1. Relink them in the project, then export again.")
                                .arg(names.join(QStringLiteral(", "))));
}

StackExportError StackExportError::destinationRefused(const QString& why) {
    return StackExportError(Case::destinationRefused, message(Case::destinationRefused), why);
}
