#pragma once

#include <QLineEdit>

class QKeyEvent;

// A text field that handles Ctrl+V, Ctrl+C, Ctrl+X and Ctrl+A itself, so the keys work in any
// window or dialog whether or not a menu entry carries them. It acts only while it has focus in the
// active window; its application-wide key monitor exists only while the field sits in a window.
class PastableTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit PastableTextField(QWidget* parent = nullptr);
    ~PastableTextField() override;

    bool hasKeyMonitor() const { return m_hasKeyMonitor; }

    // Handles one of the four keys for this field; answers whether it did.
    bool handleCommandKey(const QKeyEvent* event, const QObject* receiver, bool perform = true);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateKeyMonitor();

    bool m_hasKeyMonitor = false;
};
