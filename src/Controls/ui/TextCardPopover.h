#pragma once

#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

// A one-field text entry shown as a small dark card in a popover beside a view: an upper-case
// caption, the field, an accent underline and a hint. One shared card serves the program (naming
// stacks, editing notes). Return commits, Escape discards, a click outside commits or discards as
// the caller chose. The commit callback gets the trimmed text, or nothing when it is empty; it may
// delete the view the card was shown beside. A card whose view goes away closes without a commit.
class TextCardPopover : public QObject {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 340;
    static constexpr int kInset = 16;

    // The field of the card: Escape calls onCancel and goes no further.
    class CardTextField : public QLineEdit {
    public:
        using QLineEdit::QLineEdit;
        std::function<void()> onCancel;

    protected:
        void keyPressEvent(QKeyEvent* event) override;
    };

    struct Request {
        QString caption;
        std::optional<QString> text;
        QString placeholder;
        QString hint;
        double textSize = 14;
        bool commitsOnDismiss = true;
        int width = kCardWidth;
        // In the view's coordinates; the view's bounds when absent.
        std::optional<QRect> relativeTo;
        // In global coordinates: the card stays within it horizontally (the view's pane, so that a
        // card for a control near the pane's edge does not cover the pane beside it). None: the screen.
        std::optional<QRect> keptWithin;
    };

    static TextCardPopover& shared();

    // Shows a new card beside `view`, first discarding a card that is open (its callback is
    // never called).
    void show(QWidget* view, const Request& request, std::function<void(std::optional<QString>)> onCommit);

    // The field's action (Return): closes the card, committing.
    void fieldCommitted();

    bool isOpen() const { return m_popover != nullptr; }
    QWidget* popover() const { return m_popover; }
    CardTextField* field() const { return m_field; }

private:
    enum class Outcome { commit, discard };

    TextCardPopover() = default;
    ~TextCardPopover() override;
    void close(Outcome outcome);
    void popoverDidClose(QWidget* popover);
    void reset();

    QPointer<QWidget> m_popover;
    QPointer<CardTextField> m_field;
    std::function<void(std::optional<QString>)> m_commit;
    std::optional<Outcome> m_outcome;
    bool m_commitsOnDismiss = true;
    // Popovers asked to close that have not yet reported it.
    QList<QPointer<QWidget>> m_closing;
};
