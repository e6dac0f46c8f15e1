#pragma once

#include <QColor>

// The colour derivations the views share: the tints of tag buttons, timeline rows, instance boxes and
// stack clips are all made from the colour the user gave the button or row. Components are read in
// sRGB (our "device RGB" and "sRGB" are the same space).
namespace ColorShades {

// Hue, saturation and alpha kept; brightness × 0.7.
QColor darkerShade(const QColor& color);
// A deeper, slightly bluer version; `intensity` 0 changes nothing (callers pass 1, 0.58 or 0.5).
QColor designedDeeper(const QColor& color, double intensity);
// Each of red, green, blue → min(c × 0.8 + 0.08, 1); alpha 1.
QColor lighterShade(const QColor& color);
// Undoes lighterShade: (c − 0.08) / 0.8 within 0…1; alpha 1.
QColor lighterShadeInverse(const QColor& color);
// Red, green and blue halved; alpha 1.
QColor deeperShade(const QColor& color);
// Relative luminance (WCAG) of the sRGB colour.
double luminance(const QColor& color);
// The colour as drawn under the dark appearance. Our palette is fixed and dark, so this is the
// colour itself; kept so drawing code states where an appearance-dependent colour is resolved.
QColor darkColor(const QColor& color);
// True when white label text reads better on this fill than darkerTextColor.
bool shouldUseWhiteText(const QColor& color);
// A dark text colour of the same hue, for fills that take dark text.
QColor darkerTextColor(const QColor& color);
// `from` moved `fraction` (0…1) of the way to `to`, alpha included.
QColor blended(const QColor& from, const QColor& to, double fraction);
// The caption colour of a colour swatch: white below a luminance (0.299 R + 0.587 G + 0.114 B) of 0.5,
// else dark grey.
QColor grayscaleCaptionColor(const QColor& background);

// The contrast ratio the accessibility guidelines (WCAG) define, 1 … 21, of `text` drawn with its
// alpha over the opaque `fill`.
double contrastRatio(const QColor& text, const QColor& fill);
// The contrast text needs on its fill to be read easily (WCAG AA for normal text).
inline constexpr double kReadableContrast = 4.5;
// `preferred` when it reads at kReadableContrast or more on `fill`; otherwise a dark text of the
// fill's hue, black or white, whichever reads best.
QColor readableTextColor(const QColor& fill, const QColor& preferred);

} // namespace ColorShades
