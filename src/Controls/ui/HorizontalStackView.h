#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

// A row of arranged views, left to right, vertically centred, each at its fitting width. Hidden
// views take no room. The gap after a view is the stack's spacing unless a custom spacing was set
// after that view.
class HorizontalStackView : public QWidget {
    Q_OBJECT
public:
    explicit HorizontalStackView(QWidget* parent = nullptr);

    // Takes the view over as a child and appends it.
    void addArrangedSubview(QWidget* view);
    void insertArrangedSubview(QWidget* view, int index);
    // Removes the view from the row (it stays a child until the caller reparents or deletes it).
    void removeArrangedSubview(QWidget* view);
    QList<QWidget*> arrangedSubviews() const;

    int spacing() const { return m_spacing; }
    void setSpacing(int spacing);
    void setCustomSpacing(int spacing, QWidget* afterView);
    std::optional<int> customSpacing(const QWidget* afterView) const;

    // The width of one arranged view: its fixed width when it has one, else its size hint.
    static int fittingWidth(const QWidget* view);
    // The width the views that are not hidden need, with the gaps between them.
    int visibleContentWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutViews();
    void contentChanged();

    QList<QPointer<QWidget>> m_views;
    QHash<const QWidget*, int> m_customSpacing;
    int m_spacing = 0;
};
