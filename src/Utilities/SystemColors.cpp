/*
 * Maps each name to a colour written into the switch, so a lookup depends on no palette, setting
 * or stored state. The label tiers are one white at falling opacity and take on the tone of what
 * lies beneath them, while the window, page, control and text backgrounds are opaque greys. The
 * inline helpers in the header go through color() and adjust the alpha of the copy they get.
 */
#include "Utilities/SystemColors.h"

namespace SystemColors {

QColor color(Name name) {
    // There is no default case, so a compiler that checks enum switches can warn about a name
    // without an entry.
    switch (name) {
    case Name::label:
        // The fourth number is alpha out of 255: 217 is about 85 %, 140 about 55 %, 64 about 25 %
        // and 26 about 10 %.
        return QColor(255, 255, 255, 217);
    case Name::secondaryLabel:
        return QColor(255, 255, 255, 140);
    case Name::tertiaryLabel:
        return QColor(255, 255, 255, 64);
    case Name::quaternaryLabel:
        return QColor(255, 255, 255, 26);
    case Name::text:
        return QColor(255, 255, 255);
    case Name::placeholderText:
        return QColor(255, 255, 255, 64);
    case Name::separator:
        return QColor(255, 255, 255, 26);
    case Name::grid:
        return QColor(26, 26, 26);
    case Name::windowBackground:
        return QColor(50, 50, 50);
    case Name::underPageBackground:
        return QColor(40, 40, 40);
    case Name::controlBackground:
        return QColor(30, 30, 30);
    case Name::textBackground:
        return QColor(30, 30, 30);
    case Name::control:
        return QColor(255, 255, 255, 64);
    case Name::controlText:
        return QColor(255, 255, 255, 217);
    case Name::disabledControlText:
        return QColor(255, 255, 255, 64);
    case Name::selectedContentBackground:
        return QColor(0, 88, 208);
    case Name::unemphasizedSelectedContentBackground:
        return QColor(70, 70, 70);
    case Name::selectedText:
        return QColor(255, 255, 255);
    case Name::link:
        return QColor(65, 156, 255);
    case Name::accent:
        return QColor(10, 132, 255);
    case Name::findHighlight:
        return QColor(255, 255, 0);
    case Name::shadow:
        return QColor(0, 0, 0);
    case Name::red:
        return QColor(255, 69, 58);
    case Name::orange:
        return QColor(255, 159, 10);
    case Name::yellow:
        return QColor(255, 214, 10);
    case Name::green:
        return QColor(50, 215, 75);
    case Name::mint:
        return QColor(99, 230, 226);
    case Name::teal:
        return QColor(64, 200, 224);
    case Name::cyan:
        return QColor(100, 210, 255);
    case Name::blue:
        // Equal to accent, but a separate entry: changing one leaves the other as it is.
        return QColor(10, 132, 255);
    case Name::indigo:
        return QColor(94, 92, 230);
    case Name::purple:
        return QColor(191, 90, 242);
    case Name::pink:
        return QColor(255, 55, 95);
    case Name::brown:
        return QColor(172, 142, 104);
    case Name::gray:
        return QColor(152, 152, 157);
    }
    // Reached only by a value outside the enum, such as a cast integer.
    return QColor(255, 255, 255);
}

} // namespace SystemColors
