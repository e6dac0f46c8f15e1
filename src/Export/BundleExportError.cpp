/*
 * Builds the bundle export errors through named factories, each fixing its case and message and
 * appending the caller's text where it takes one.
 */
#include "Export/BundleExportError.h"

// The error code is the enumerator's position, from 0 for exportFailed to 3 for compositionFailed,
// so reordering Case changes the codes. No failure reason is passed on: failureReason() stays
// empty.
BundleExportError::BundleExportError(Case errorCase, QString description)
    : ExportFailure(QStringLiteral("StackBundleExporter.BundleExportError"), static_cast<int>(errorCase),
                    std::move(description))
    , m_case(errorCase) {}

BundleExportError BundleExportError::exportFailed(const QString& detail) {
    return BundleExportError(Case::exportFailed, QStringLiteral("Video export failed: ") + detail);
}

BundleExportError BundleExportError::bundleWriteFailed(const QString& cause) {
    return BundleExportError(Case::bundleWriteFailed,
                             QStringLiteral("Failed to write the project bundle: ") + cause);
}

BundleExportError BundleExportError::noClipsToExport() {
    return BundleExportError(Case::noClipsToExport,
                             QStringLiteral("The Stack contains no video clips to export."));
}

BundleExportError BundleExportError::compositionFailed() {
    return BundleExportError(Case::compositionFailed,
                             QStringLiteral("Failed to build the video composition."));
}
