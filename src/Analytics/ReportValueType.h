#pragma once

#include <QString>

#include <optional>

// What a report cell shows: the number of matching tags, or their summed duration in seconds.
// Compares and switches like the plain enumeration it wraps.
class ReportValueType {
public:
    enum Value : quint8 { count, duration };

    constexpr ReportValueType(Value value = count)
        : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // "count" or "duration".
    QString storedText() const;
    // The case of a stored text (exact, case-sensitive), or none.
    static std::optional<ReportValueType> fromStoredText(const QString& text);

    // The text of a cell value: a count cut toward zero ("3"), a duration rounded to whole seconds
    // ("1:15", "2:02:05"). Values the engine never makes (not finite, beyond 64-bit integers,
    // negative durations) still give readable text.
    QString format(double value) const;

private:
    Value m_value;
};

size_t qHash(ReportValueType type, size_t seed = 0) noexcept;
