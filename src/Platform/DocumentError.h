#pragma once

#include <QString>

#include <stdexcept>

namespace Platform {

// The error of the document layer (reading, writing, saving packages): a domain, a code within it
// and a user-facing description. The platform layer depends on nothing else of ours, so this is
// its own small type; callers above it map their own errors onto it where they cross the layer.
class DocumentError : public std::runtime_error {
public:
    // Codes of the domain kDomain.
    enum Code {
        fileReadFailed = 1,
        fileWriteFailed,
        invalidFormat,
        userCancelled,
        memberTooLarge,
    };
    static constexpr auto kDomain = "Zentu.Document";

    DocumentError(QString domain, int code, QString description)
        : std::runtime_error(description.toStdString())
        , m_domain(std::move(domain))
        , m_code(code)
        , m_description(std::move(description)) {}
    DocumentError(Code code, QString description)
        : DocumentError(QString::fromLatin1(kDomain), code, std::move(description)) {}

    // An error for a failed system call on `path`, from errno value `errorNumber`.
    static DocumentError fromErrno(int errorNumber, const QString& action, const QString& path);

    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString& description() const { return m_description; }
    // The errno of the system call behind the failure, when one is known; 0 otherwise.
    int systemError() const { return m_systemError; }
    void setSystemError(int errorNumber) { m_systemError = errorNumber; }

private:
    QString m_domain;
    int m_code;
    QString m_description;
    int m_systemError = 0;
};

} // namespace Platform
