#pragma once

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

// The small popover of a drawing tool's styles: one row per style with its glyph and title, the
// current style tinted in the accent colour. A click on a row reports the style's stored text and
// closes the popover; a click outside just closes it. Main thread.
class VariantPopover : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString title;
        QImage image;
        QString rawValue;
    };

    static constexpr int kRowSpacing = 2;
    static constexpr int kContentInset = 6;

    VariantPopover(std::vector<Option> options, QString initialRawValue,
                   std::function<void(const QString&)> onSelect);

    const std::vector<Option>& options() const { return m_options; }
    const QString& initialRawValue() const { return m_initialRawValue; }
    const std::vector<QWidget*>& rows() const { return m_rows; }

    // Places the popover above the anchor (below when there is no room) and shows it.
    void showAbove(QWidget* anchor);

    static QFont rowFont();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void select(const QString& rawValue);

    std::vector<Option> m_options;
    QString m_initialRawValue;
    std::function<void(const QString&)> m_onSelect;
    std::vector<QWidget*> m_rows;
};

// One row of a VariantPopover: a 20-point icon column, a 10-point gap and a title column shared by
// every row of the popover, with 8 points of padding either side; 22 points high.
class VariantRowView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 22;
    static constexpr int kIconColumnWidth = 20;
    static constexpr int kIconHeight = 14;
    static constexpr int kIconGap = 10;
    static constexpr int kHorizontalPadding = 8;

    VariantRowView(VariantPopover::Option option, bool isSelected, int titleColumnWidth, const QFont& font,
                   QWidget* parent = nullptr);

    const VariantPopover::Option& option() const { return m_option; }
    bool isSelected() const { return m_isSelected; }
    bool isHovered() const { return m_isHovered; }
    // The background the row's state asks for: accent at 18 % when selected, label at 10 % when
    // hovered, else clear.
    QColor backgroundColor() const;
    QColor foregroundColor() const;

    std::function<void()> onClicked;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    VariantPopover::Option m_option;
    bool m_isSelected;
    int m_titleColumnWidth;
    QFont m_font;
    bool m_isHovered = false;
};
