#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

// A small rounded button showing a colour dot and, with a text, that text, else a chevron: the
// colour fields of the annotation options panel, which open the colour panel. A colour that is
// clear (alpha below 0.05) is drawn as an empty circle with a diagonal stroke, meaning "no colour".
class ColorPillButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDotDiameter = 13;
    static constexpr int kHorizontalPadding = 9;
    static constexpr int kGap = 7;
    static constexpr int kPillHeight = 24;
    static constexpr int kChevronWidth = 7;

    explicit ColorPillButton(QWidget* parent = nullptr);

    QColor dotColor() const { return m_dotColor; }
    void setDotColor(const QColor& color);
    QString pillText() const { return m_pillText; }
    void setPillText(const QString& text);
    // True when the dot is drawn as "no colour".
    bool showsNoColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_dotColor = Qt::transparent;
    QString m_pillText;
};
