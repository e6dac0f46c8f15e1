/*
 * Builds one complete style sheet for a line edit from its focus and alert state, using
 * translucent shades of the system separator colour for the fill and the resting border. The
 * colours are written into the sheet as numbers when apply runs, so a change of focus, alert or
 * system colours shows only after another call.
 */
#include "Controls/ui/StyledFieldLook.h"

#include "Utilities/SystemColors.h"

#include <QLineEdit>

namespace StyledFieldLook {
namespace {

// Alpha goes out as a fraction with three decimals: 128 of 255 becomes 0.502.
QString rgba(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(rgb.red())
        .arg(rgb.green())
        .arg(rgb.blue())
        .arg(QString::number(rgb.alphaF(), 'f', 3));
}

QColor separatorAt(double fraction) {
    QColor colour = SystemColors::separator();
    // Scales the alpha the separator already has instead of replacing it: from 0.4, a fraction of
    // 0.5 gives 0.2.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * fraction));
    return colour;
}

} // namespace

QColor restBorderColor() {
    return separatorAt(0.5);
}

QColor focusedBorderColor() {
    return SystemColors::accent();
}

void apply(QLineEdit& field, bool focused, Alert alert) {
    field.setAlignment(Qt::AlignCenter);
    field.setAttribute(Qt::WA_MacShowFocusRect, false);
    // Focus matters only in this branch, since an alert's border is red either way. Border plus
    // padding adds up to 3 px by 5 px in both sheets.
    if (alert == Alert::none) {
        field.setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 4px;"
                           " padding: 2px 4px; }")
                .arg(rgba(separatorAt(0.2)), rgba(focused ? focusedBorderColor() : restBorderColor())));
        return;
    }
    // The 2 px border takes one more pixel: the padding gives it back so the text does not move.
    const QString text = alert == Alert::borderAndText
                             ? QStringLiteral(" color: %1;").arg(rgba(SystemColors::red()))
                             : QString();
    field.setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 2px solid %2; border-radius: 4px;"
                                       " padding: 1px 3px;%3 }")
                            .arg(rgba(separatorAt(0.2)), rgba(SystemColors::red()), text));
}

} // namespace StyledFieldLook
