#pragma once

#include "Controls/ui/ColorFade.h"
#include "Controls/ui/EditBarButton.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;

// The compact search box of the edit bars: a rounded plate with a magnifying glass and a one-line
// text field. It looks inert until clicked, reports every edit, empties itself on Escape and gives
// up focus when the user clicks anywhere outside it (its click-outside monitor lives only while it
// has focus). Hosts read its text, clear it and change its placeholder.
class EditBarSearchField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = EditBarButton::kButtonSize - 4;
    static constexpr int kNominalWidth = 140;
    static constexpr int kIconSize = 18;

    explicit EditBarSearchField(QWidget* parent = nullptr);
    ~EditBarSearchField() override;

    QString text() const;
    // Empties the field and reports the empty text; nothing happens when it is already empty.
    void clear();
    void setPlaceholder(const QString& text);
    QString placeholder() const;
    // Ends editing: the field turns inert again and keeps its text.
    void resignSearchFocus();

    bool isFocused() const { return m_isFocused; }
    bool isHovered() const { return m_isHovered; }
    bool hasClickOutsideMonitor() const { return m_clickOutsideMonitorInstalled; }
    QLineEdit* textField() const { return m_textField; }
    QColor backgroundColor() const { return m_background.target(); }
    QColor iconColor() const { return m_iconColor; }

    QSize sizeHint() const override { return {kNominalWidth, kHeight}; }

    // Called with the full text after every edit and on clear().
    std::function<void(const QString&)> onTextChanged;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setEditable(bool editable);
    void beginEditing();
    void updateAppearance();
    void updateCursor();
    void installClickOutsideMonitor();
    void removeClickOutsideMonitor();
    void handleApplicationMousePress(QObject* receiver, QMouseEvent* event);
    void cancelSearch();

    QLineEdit* m_textField;
    bool m_isHovered = false;
    bool m_isFocused = false;
    bool m_clickOutsideMonitorInstalled = false;
    QColor m_iconColor;
    ColorFade m_background{this};
};
