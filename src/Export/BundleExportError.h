#pragma once

#include "Export/ExportFailure.h"

// The errors of a stack bundle export, each with its message.
class BundleExportError : public ExportFailure {
public:
    enum class Case { exportFailed, bundleWriteFailed, noClipsToExport, compositionFailed };

    // "Video export failed: " + detail.
    static BundleExportError exportFailed(const QString& detail);
    // "Failed to write the project bundle: " + cause.
    static BundleExportError bundleWriteFailed(const QString& cause);
    static BundleExportError noClipsToExport();
    static BundleExportError compositionFailed();

    Case errorCase() const { return m_case; }

private:
    BundleExportError(Case errorCase, QString description);
    Case m_case;
};
