#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

// A rounded dark shell around a text field (and an optional small accessory at its right end) that
// shows focus and error through its border: red when in error, the brand accent when focused, a
// faint white line otherwise. The owner decides when it counts as focused or in error, and sets
// its size.
class FieldShellView : public QWidget {
    Q_OBJECT
public:
    explicit FieldShellView(QWidget* content, QWidget* trailingAccessory = nullptr,
                            QWidget* parent = nullptr);
    ~FieldShellView() override;

    // Shows the focus whenever the content has it, instead of being told.
    void followContentFocus();

    QWidget* content() const { return m_content; }
    QWidget* trailingAccessory() const { return m_accessory; }

    bool isFocused() const { return m_isFocused; }
    void setFocused(bool focused);
    bool isError() const { return m_isError; }
    void setError(bool error);

    QColor borderColor() const;
    double borderWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_accessory;
    bool m_isFocused = false;
    bool m_isError = false;
};
