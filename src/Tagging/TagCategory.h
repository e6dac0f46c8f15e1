#pragma once

#include "Tagging/CodableColor.h"

#include <QString>
#include <QUuid>

#include <vector>

// The category a tag belongs to: one per tag-window button, found or created by name.
struct TagCategory {
    QUuid id;
    QString name;
    CodableColor color;
    bool isEnabled = true;

    // A store or document starts without categories: they come into being when tags are made.
    static std::vector<TagCategory> defaultCategories() { return {}; }

    QJsonObject toJson() const;
    static TagCategory fromJson(const QJsonValue& value, const QString& path = {});

    friend bool operator==(const TagCategory&, const TagCategory&) = default;
};

size_t qHash(const TagCategory& category, size_t seed = 0) noexcept;
