#pragma once

#include <QString>

#include <stdexcept>

// The one base of every error the program throws: a domain (the area or type that failed, such as
// "ZentuCrypto" or "JSONDecoding"), a small code within that domain, and the user-facing text.
class ZentuError : public std::runtime_error {
public:
    ZentuError(QString domain, int code, QString text)
        : std::runtime_error(text.toStdString())
        , m_domain(std::move(domain))
        , m_code(code)
        , m_text(std::move(text)) {}

    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString& text() const { return m_text; }

private:
    QString m_domain;
    int m_code;
    QString m_text;
};
