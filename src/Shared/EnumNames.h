#pragma once

#include <QLatin1String>
#include <QString>

#include <iterator>
#include <optional>
#include <type_traits>

// Enum values and the names files spell them with, kept as a table of {value, "name"} pairs (an
// array of std::pair<Enum, const char*>).

// The name of `value`; empty when the table does not hold it.
template <typename Enum, typename Table>
QString enumName(Enum value, const Table& table) {
    for (const auto& [each, text] : table) {
        if (each == value) {
            return QLatin1String(text);
        }
    }
    return {};
}

// The value named `name`, spelled exactly; none for any other text.
template <typename Table>
auto enumFromName(const QString& name, const Table& table)
    -> std::optional<std::remove_cvref_t<decltype(std::begin(table)->first)>> {
    for (const auto& [value, text] : table) {
        if (name == QLatin1String(text)) {
            return value;
        }
    }
    return std::nullopt;
}
