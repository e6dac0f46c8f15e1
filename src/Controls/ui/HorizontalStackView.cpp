/*
 * Places child widgets in a row by hand, without a QLayout. Adding, removing, changing a spacing
 * and showing or hiding a view lead to contentChanged(), which places the views and then tells the
 * parent layout that the size hint may differ. visibleContentWidth() and layoutViews() walk the
 * row by the same rules, so a change to gaps or widths in one must be made in the other.
 */
#include "Controls/ui/HorizontalStackView.h"

#include <QEvent>

#include <algorithm>

HorizontalStackView::HorizontalStackView(QWidget* parent)
    : QWidget(parent) {}

void HorizontalStackView::addArrangedSubview(QWidget* view) {
    insertArrangedSubview(view, static_cast<int>(m_views.size()));
}

void HorizontalStackView::insertArrangedSubview(QWidget* view, int index) {
    if (!view) {
        return;
    }
    // Taking the view out first makes a second insertion a move, not a duplicate. The index counts
    // the row without it: in [A, B, C], inserting A at 2 gives [B, C, A]. Its custom spacing is
    // dropped too.
    removeArrangedSubview(view);
    // A view its owner hid before adding it stays hidden; any other view shows with the row.
    const bool explicitlyHidden = view->isHidden() && view->testAttribute(Qt::WA_WState_ExplicitShowHide);
    // Changing the parent hides a widget, so the hidden state is read before this and show() comes
    // after.
    view->setParent(this);
    view->installEventFilter(this);
    m_views.insert(std::clamp(index, 0, static_cast<int>(m_views.size())), view);
    if (!explicitlyHidden) {
        view->show();
    }
    contentChanged();
}

void HorizontalStackView::removeArrangedSubview(QWidget* view) {
    const auto removed = m_views.removeIf([view](const QPointer<QWidget>& entry) { return entry == view; });
    if (removed > 0) {
        view->removeEventFilter(this);
        m_customSpacing.remove(view);
        contentChanged();
    }
}

QList<QWidget*> HorizontalStackView::arrangedSubviews() const {
    QList<QWidget*> result;
    for (const auto& view : m_views) {
        if (view) {
            result << view.data();
        }
    }
    return result;
}

void HorizontalStackView::setSpacing(int spacing) {
    m_spacing = spacing;
    contentChanged();
}

void HorizontalStackView::setCustomSpacing(int spacing, QWidget* afterView) {
    m_customSpacing.insert(afterView, spacing);
    contentChanged();
}

std::optional<int> HorizontalStackView::customSpacing(const QWidget* afterView) const {
    const auto it = m_customSpacing.constFind(afterView);
    if (it == m_customSpacing.cend()) {
        return std::nullopt;
    }
    return it.value();
}

int HorizontalStackView::fittingWidth(const QWidget* view) {
    if (view->minimumWidth() == view->maximumWidth()) {
        return view->minimumWidth();
    }
    return std::max(view->sizeHint().width(), view->minimumWidth());
}

int HorizontalStackView::visibleContentWidth() const {
    int width = 0;
    const QWidget* previous = nullptr;
    for (QWidget* view : arrangedSubviews()) {
        if (view->isHidden()) {
            continue;
        }
        // A gap counts only between views that show: widths 30 and 50 with a hidden view between
        // them and spacing 8 need 88.
        if (previous) {
            width += customSpacing(previous).value_or(m_spacing);
        }
        width += fittingWidth(view);
        previous = view;
    }
    return width;
}

QSize HorizontalStackView::sizeHint() const {
    int height = 0;
    for (QWidget* view : arrangedSubviews()) {
        if (!view->isHidden()) {
            height = std::max(height, view->sizeHint().height());
        }
    }
    return {visibleContentWidth(), height};
}

QSize HorizontalStackView::minimumSizeHint() const {
    // Zero width lets a parent layout make the row narrower than its views; layoutViews() keeps
    // their widths, so the right end is cut off.
    return {0, sizeHint().height()};
}

bool HorizontalStackView::event(QEvent* event) {
    // With no QLayout on the row, Qt sends this to it when a child's size hint changes.
    if (event->type() == QEvent::LayoutRequest) {
        layoutViews();
        updateGeometry();
    }
    return QWidget::event(event);
}

bool HorizontalStackView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        contentChanged();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void HorizontalStackView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutViews();
}

void HorizontalStackView::contentChanged() {
    layoutViews();
    updateGeometry();
}

void HorizontalStackView::layoutViews() {
    int x = 0;
    const QWidget* previous = nullptr;
    for (QWidget* view : arrangedSubviews()) {
        if (view->isHidden()) {
            continue;
        }
        if (previous) {
            x += customSpacing(previous).value_or(m_spacing);
        }
        const int width = fittingWidth(view);
        // The hinted height, raised to the minimum and capped at the row's: 24 in a row of 40 sits
        // at y 8; in a row of 20 it becomes 20 at y 0.
        const int viewHeight =
            std::min(view->sizeHint().expandedTo(view->minimumSize()).height(), std::max(height(), 0));
        view->setGeometry(x, (height() - viewHeight) / 2, width, viewHeight);
        x += width;
        previous = view;
    }
}
