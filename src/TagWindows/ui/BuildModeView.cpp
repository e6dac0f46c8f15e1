#include "TagWindows/ui/BuildModeView.h"

#include "TagWindows/TagWindowState.h"
#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

// Draws each button as an outlined box with its label at its stored frame (top-left origin).
class BuildModeView::Canvas : public QWidget {
public:
    explicit Canvas(BuildModeView* owner)
        : m_owner(owner) {}

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(),
                         ColorShades::darkColor(SystemColors::color(SystemColors::Name::textBackground)));
        if (!m_owner->m_template) {
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        for (const CustomTagButton& button : m_owner->m_template->tagWindow.allButtons()) {
            const QRectF frame(button.position, button.size);
            const QColor colour = button.color.toColor();
            painter.setPen(QPen(colour, 1.5));
            painter.setBrush(QColor(colour.red(), colour.green(), colour.blue(), 60));
            painter.drawRoundedRect(frame, 5, 5);
            painter.setPen(SystemColors::label());
            painter.drawText(
                frame, Qt::AlignCenter | Qt::TextSingleLine,
                painter.fontMetrics().elidedText(button.label, Qt::ElideRight, int(frame.width()) - 6));
        }
    }

private:
    BuildModeView* m_owner;
};

BuildModeView::BuildModeView(std::shared_ptr<TagWindowState> windowState, QWidget* parent)
    : QWidget(parent)
    , m_windowState(std::move(windowState))
    , m_scrollView(new QScrollArea(this))
    , m_canvas(new Canvas(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setWidget(m_canvas);
    m_scrollView->setWidgetResizable(false);
    m_canvas->resize(400, 300);
    layout->addWidget(m_scrollView);
}

void BuildModeView::addNewButton(CustomTagButtonKind) {
    ++addRequests;
}

void BuildModeView::startButtonDragOperation(QMouseEvent*, CustomTagButtonKind) {
    ++dragRequests;
}

void BuildModeView::deleteSelectedButton() {}

bool BuildModeView::handleDeleteKey() {
    return false;
}

void BuildModeView::toggleLinkVisualization() {
    showLinkLines = !showLinkLines;
    m_canvas->update();
}

void BuildModeView::applyScrollOffset(QPointF offset) {
    m_scrollView->horizontalScrollBar()->setValue(int(offset.x()));
    m_scrollView->verticalScrollBar()->setValue(int(offset.y()));
}

QPointF BuildModeView::visibleOrigin() const {
    return {double(m_scrollView->horizontalScrollBar()->value()),
            double(m_scrollView->verticalScrollBar()->value())};
}

void BuildModeView::updateLayoutFrozenState() {
    if (isLayoutFrozen) {
        selectionManager.clearSelection();
        selectedLinks.clear();
        selectedButtonView = nullptr;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(isLayoutFrozen ? 0.6 : 1.0);
}

void BuildModeView::updateTemplate(const std::optional<TagWindowTemplate>& tagTemplate) {
    m_template = tagTemplate;
    QSizeF extent(200, 200);
    if (m_template) {
        for (const CustomTagButton& button : m_template->tagWindow.allButtons()) {
            extent = extent.expandedTo(QSizeF(button.position.x() + button.size.width() + 3,
                                              button.position.y() + button.size.height() + 3));
        }
    }
    m_canvas->resize(extent.toSize().expandedTo(m_scrollView->viewport()->size()));
    m_canvas->update();
}
