#include "TagWindows/TagNotes.h"

#include <QStringList>

#include <charconv>

namespace TagNotes {

QString shortestDecimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    const bool plainNumber = !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
                             !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan"));
    if (plainNumber) {
        text += QStringLiteral(".0");
    }
    return text;
}

QString build(const CustomTagButton& button, Platform::MediaTime time) {
    QStringList segments{QStringLiteral("Button: ") + button.label};
    if (button.leadTime > 0 || button.lagTime > 0) {
        segments << QStringLiteral("Lead: ") + shortestDecimal(button.leadTime) + QStringLiteral("s, Lag: ") +
                        shortestDecimal(button.lagTime) + QStringLiteral("s");
    }
    if (button.keyboardShortcut) {
        segments << QStringLiteral("Shortcut: ") + button.keyboardShortcut->toUpper();
    }
    const CodableColor& color = button.color;
    segments << QStringLiteral("Color: ") + QString::number(color.red, 'f', 3) + QLatin1Char(',') +
                    QString::number(color.green, 'f', 3) + QLatin1Char(',') +
                    QString::number(color.blue, 'f', 3) + QLatin1Char(',') +
                    QString::number(color.alpha, 'f', 3);
    segments << QStringLiteral("Timestamp: ") + QString::number(time.seconds(), 'f', 2) + QStringLiteral("s");
    return segments.join(QStringLiteral(" | "));
}

} // namespace TagNotes
