/*
 * Derives related colours from a given one and picks text colours that read on a fill. Some
 * functions work on hue, saturation and brightness, going through hsb() and back through
 * fromHsb(); the others compute directly on the components that rgb() yields. readableTextColor()
 * rests on contrastRatio(), which flattens transparency with composited() and then compares
 * luminance(). Nothing is shared between calls.
 */
#include "Utilities/ColorShades.h"

#include <algorithm>
#include <cmath>

namespace ColorShades {
namespace {

struct Hsb {
    double hue;
    double saturation;
    double brightness;
    double alpha;
};

// Qt gives an achromatic colour the hue −1; the rest of the maths treats it as hue 0.
Hsb hsb(const QColor& color) {
    float h = 0, s = 0, v = 0, a = 0;
    color.toHsv().getHsvF(&h, &s, &v, &a);
    return {h < 0 ? 0.0 : double(h), double(s), double(v), double(a)};
}

// fromHsvF() gives an invalid colour for values out of range, so overshoot from the callers'
// arithmetic is clamped first.
QColor fromHsb(double h, double s, double b, double a) {
    return QColor::fromHsvF(float(std::clamp(h, 0.0, 1.0)), float(std::clamp(s, 0.0, 1.0)),
                            float(std::clamp(b, 0.0, 1.0)), float(std::clamp(a, 0.0, 1.0)));
}

// An extended colour is passed through so that its components outside 0…1 survive.
QColor rgb(const QColor& color) {
    return color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
}

} // namespace

QColor darkerShade(const QColor& color) {
    const Hsb c = hsb(color);
    return fromHsb(c.hue, c.saturation, std::max(c.brightness * 0.7, 0.0), c.alpha);
}

QColor designedDeeper(const QColor& color, double intensity) {
    const Hsb c = hsb(color);
    double hue = c.hue;
    if (c.saturation > 0.05) {
        // Shift toward blue (2/3) the short way round the hue circle, by at most 1/18.
        double d = 2.0 / 3.0 - hue;
        if (d > 0.5) {
            d -= 1.0;
        } else if (d < -0.5) {
            d += 1.0;
        }
        // Pure red, hue 0, has d = 2/3, wrapped to −1/3; the step is −1/18, and at intensity 1 the
        // hue becomes −0.056, wrapped to 0.944.
        const double step = std::copysign(std::min(std::fabs(d), 1.0 / 18.0), d);
        hue += step * intensity;
        if (hue < 0) {
            hue += 1.0;
        }
        if (hue >= 1.0) {
            hue -= 1.0;
        }
    }
    // At intensity 0.5 saturation gains 0.175 and brightness is multiplied by 0.7; at 1, by 0.35
    // more and by 0.4.
    const double saturation = std::min(c.saturation + 0.35 * intensity, 1.0);
    const double brightness = std::max(c.brightness * (1.0 - 0.6 * intensity), 0.0);
    return fromHsb(hue, saturation, brightness, c.alpha);
}

QColor lighterShade(const QColor& color) {
    const QColor c = rgb(color);
    // 0.4 maps to itself: lower components rise (0.1 → 0.16) and higher ones fall (1 → 0.88).
    const auto lift = [](float v) { return std::min(v * 0.8f + 0.08f, 1.0f); };
    return QColor::fromRgbF(lift(c.redF()), lift(c.greenF()), lift(c.blueF()), 1.0f);
}

QColor lighterShadeInverse(const QColor& color) {
    const QColor c = rgb(color);
    // Exact for 0.08…0.88, the range lighterShade() makes from 0…1; anything outside ends at 0 or
    // 1.
    const auto lower = [](float v) { return std::clamp((v - 0.08f) / 0.8f, 0.0f, 1.0f); };
    return QColor::fromRgbF(lower(c.redF()), lower(c.greenF()), lower(c.blueF()), 1.0f);
}

QColor deeperShade(const QColor& color) {
    const QColor c = rgb(color);
    return QColor::fromRgbF(c.redF() / 2, c.greenF() / 2, c.blueF() / 2, 1.0f);
}

double luminance(const QColor& color) {
    const QColor c = rgb(color);
    // Undoes the sRGB transfer curve before weighting: grey 0.5 has luminance 0.214, not 0.5.
    // Alpha plays no part.
    const auto linear = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

QColor darkColor(const QColor& color) {
    return color;
}

// Decides by fixed component ranges, not by contrast; a valid colour that matches none, such as
// pure green, gets false.
bool shouldUseWhiteText(const QColor& color) {
    if (!color.isValid()) {
        return luminance(color) < 0.5;
    }
    const QColor c = rgb(color);
    const double r = c.redF(), g = c.greenF(), b = c.blueF();
    const bool veryDark = r < 0.2 && g < 0.2 && b < 0.2;
    const bool strongBlue = b > 0.6 && g < 0.4;
    const bool strongRed = r > 0.4 && g < 0.4 && b < 0.3 && g < r && b < r;
    const bool cyan = b > 0.6 && g > 0.6 && r < 0.3;
    const auto mid = [](double v) { return v > 0.3 && v < 0.7; };
    const bool midGrey = std::fabs(r - g) < 0.15 && std::fabs(g - b) < 0.15 && mid(r) && mid(g) && mid(b);
    return veryDark || strongBlue || strongRed || cyan || midGrey;
}

QColor darkerTextColor(const QColor& color) {
    if (!color.isValid()) {
        return QColor::fromRgbF(0, 0, 0, 1);
    }
    const Hsb c = hsb(color);
    // The floor of 0.1 keeps some of the hue visible: brightness 0.9 gives 0.27, but 0.2 gives 0.1
    // instead of 0.06.
    return fromHsb(c.hue, std::min(c.saturation * 1.2, 1.0), std::max(c.brightness * 0.3, 0.1), 1.0);
}

QColor blended(const QColor& from, const QColor& to, double fraction) {
    const QColor a = rgb(from);
    const QColor b = rgb(to);
    const auto mix = [fraction](float x, float y) {
        return x + (y - x) * float(std::clamp(fraction, 0.0, 1.0));
    };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

QColor grayscaleCaptionColor(const QColor& background) {
    const QColor c = rgb(background);
    // Weighs the encoded components directly, unlike luminance(): pure red gives 0.299 and a white
    // caption, pure green 0.587 and a grey one.
    const double luma = 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF();
    return luma < 0.5 ? QColor(Qt::white) : QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3, 1.0f);
}

namespace {

// Source-over blending with an opaque result; the alpha of `under` is ignored, so it must already
// be flattened.
QColor composited(const QColor& over, const QColor& under) {
    const QColor top = rgb(over);
    const QColor bottom = rgb(under);
    const double alpha = top.alphaF();
    const auto mix = [alpha](double a, double b) {
        return float(std::clamp(a * alpha + b * (1 - alpha), 0.0, 1.0));
    };
    return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                            mix(top.blueF(), bottom.blueF()), 1.0f);
}

} // namespace

double contrastRatio(const QColor& text, const QColor& fill) {
    // A translucent fill is laid over black first, because the text has to be blended onto the
    // colour the fill finally shows.
    const QColor opaqueFill = composited(fill, Qt::black);
    const double a = luminance(composited(text, opaqueFill));
    const double b = luminance(opaqueFill);
    // The order of the two luminances doesn't matter, and 0.05 keeps the divisor above zero: white
    // on black is 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableTextColor(const QColor& fill, const QColor& preferred) {
    if (preferred.isValid() && contrastRatio(preferred, fill) >= kReadableContrast) {
        return preferred;
    }
    const QColor white = QColor::fromRgbF(1, 1, 1, 1);
    const QColor black = QColor::fromRgbF(0, 0, 0, 1);
    // The two ratios multiply to 21, so the larger is at least √21 ≈ 4.58 and the winner passes
    // kReadableContrast.
    if (contrastRatio(white, fill) >= contrastRatio(black, fill)) {
        return white;
    }
    // A dark shade of the fill's own hue reads as calmly as black where it reaches the contrast.
    const QColor tinted = darkerTextColor(fill);
    // On grey 0.5 black wins with 5.3, but the tinted grey 0.15 reaches only about 3.8, so black
    // is returned.
    return contrastRatio(tinted, fill) >= kReadableContrast ? tinted : black;
}

} // namespace ColorShades
