#pragma once

#include <QTextEdit>

#include <functional>

// The one-line field in which a label or title card is edited in place: plain text, no frame and
// no background, its line centred vertically. Return or Enter calls onCommit, Escape onCancel (what
// each means is the owner's), and line breaks in pasted text become spaces. The callbacks may destroy the
// field: it is only ever deleted later, never inside them. Main thread.
class CenteredInlineTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit CenteredInlineTextView(QWidget* parent = nullptr);

    std::function<void()> onCommit;
    std::function<void()> onCancel;
    // The keyboard focus moved to another widget of the window (not to a popup, nor away from the
    // window).
    std::function<void()> onFocusLost;

    // Where the text's line starts from the top: (height - line height) / 2, never below 0. The
    // line height is the font's ascent plus descent.
    double textContainerOriginY() const;
    static double lineHeight(const QFont& font);
    // Each CR LF pair, then each LF, then each CR (and Unicode line or paragraph separator)
    // becomes one space.
    static QString singleLine(const QString& text);
    // Pasted and dropped text, on one line.
    void insertFromMimeData(const QMimeData* source) override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void centreText();
};
