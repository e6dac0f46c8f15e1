#pragma once

#include <QString>

#include <optional>

// Which list of a table a header position refers to: its `rows` or its `columns`.
class ReportAxis {
public:
    enum Value : quint8 { row, column };

    constexpr ReportAxis(Value value = row)
        : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // "row" or "column".
    QString storedText() const;
    static std::optional<ReportAxis> fromStoredText(const QString& text);
    // The other axis.
    constexpr ReportAxis other() const { return m_value == row ? column : row; }

private:
    Value m_value;
};

size_t qHash(ReportAxis axis, size_t seed = 0) noexcept;
