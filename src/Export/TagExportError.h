#pragma once

#include "Export/ExportFailure.h"

#include <QStringList>

// The errors of a movie export of selected tags. The last two cases are ours: one export runs at a
// time, and a movie is never written over one of its sources or into the open project.
class TagExportError : public ExportFailure {
public:
    enum class Case {
        sourceUnavailable,
        noTagsSelected,
        compositionFailed,
        exportSessionFailed,
        exportCancelled,
        unknownError,
        exportInProgress,
        destinationRefused,
    };

    explicit TagExportError(Case errorCase);
    // `names`: the missing videos' file names (sorted, each once); `tagCount`: the tags they hold.
    static TagExportError sourceUnavailable(const QStringList& names, int tagCount);
    static TagExportError destinationRefused(const QString& why);

    Case errorCase() const { return m_case; }

private:
    TagExportError(Case errorCase, QString description, std::optional<QString> reason);
    Case m_case;
};
