#pragma once

#include "Shared/ZentuError.h"

#include <QString>

#include <exception>
#include <optional>

// The base of the export errors: a ZentuError with an optional failure reason, the second
// paragraph of the error alert ("Relink the video in the project, then export again.").
class ExportFailure : public ZentuError {
public:
    ExportFailure(QString domain, int code, QString description, std::optional<QString> failureReason = {})
        : ZentuError(std::move(domain), code, std::move(description))
        , m_failureReason(std::move(failureReason)) {}

    const QString& description() const { return text(); }
    const std::optional<QString>& failureReason() const { return m_failureReason; }

private:
    std::optional<QString> m_failureReason;
};

// The text of an export's error alert for any error an export reports: its description and, after
// an empty line, its failure reason (see exportFailureMessage(description, reason)).
QString exportFailureMessage(const std::exception_ptr& error);
