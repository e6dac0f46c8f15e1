#pragma once

#include "Export/ExportFailure.h"

#include <QStringList>

// The errors of a stack's movie export, each with its message. The last two cases are ours: a
// source that cannot be read is reported before anything is rendered, and a movie is never written
// over one of its own sources or into the open project.
class StackExportError : public ExportFailure {
public:
    enum class Case {
        noItemsToExport,
        compositionFailed,
        exportSessionFailed,
        exportCancelled,
        stopFrameGenerationFailed,
        unknownError,
        sourceUnavailable,
        destinationRefused,
    };

    explicit StackExportError(Case errorCase);
    // The videos (file names, sorted, each once) that are missing or cannot be decoded.
    static StackExportError sourceUnavailable(const QStringList& names);
    static StackExportError destinationRefused(const QString& why);

    Case errorCase() const { return m_case; }
    // "No items to export", "Failed to create video composition" …
    static QString message(Case errorCase);

    friend bool operator==(const StackExportError& a, const StackExportError& b) {
        return a.m_case == b.m_case;
    }

private:
    StackExportError(Case errorCase, QString description, std::optional<QString> reason);
    Case m_case;
};
