#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// The product mark in the bottom-right corner of exported stack movies: the logo and, beside it,
// the product's web domain, slightly transparent, with a soft shadow under the text. All lengths
// follow the logo's height, 0.06 of the frame's shorter side. Stateless; painting needs a
// QGuiApplication (fonts) and may run on any thread; markEnabled() reads the settings and runs on
// the main thread.
class ExportWatermark {
public:
    struct Positioned {
        QImage image; // ARGB32 premultiplied, transparent where nothing is drawn; 1 pixel a frame pixel
        QRectF rect;  // in frame pixels, origin at the frame's bottom-left corner
    };

    bool showText = true;

    // The setting "zentu.watermark.enabled": on when absent or not a Bool.
    static bool markEnabled();
    static const QString& settingKey();
    // The text beside the logo.
    static const QString& domainText();

    // The mark for a frame of `renderSize` pixels and where it goes; none for an empty frame or
    // when the logo cannot be drawn.
    std::optional<Positioned> positionedImage(QSizeF renderSize) const;

private:
    static std::optional<QImage> buildMarkImage(double logoHeight, bool showText);
};
