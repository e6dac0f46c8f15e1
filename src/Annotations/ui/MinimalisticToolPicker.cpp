#include "Annotations/ui/MinimalisticToolPicker.h"

#include "Controls/ui/AnnotationGlyphs.h"
#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/EditBarView.h"
#include "Platform/UserDefaults.h"
#include "Utilities/ui/BundledResources.h"

#include <QHBoxLayout>

#include <algorithm>

namespace {

const QString kArrowVariantKey = QStringLiteral("zentu.arrowVariant");
const QString kLineStyleKey = QStringLiteral("zentu.lineStyle");
const QString kCircleStyleKey = QStringLiteral("zentu.circleStyle");

QString storedText(const QString& key) {
    return Platform::UserDefaults::standard().string(key).value_or(QString());
}

} // namespace

MinimalisticToolPicker::MinimalisticToolPicker(QWidget* parent)
    : QWidget(parent)
    , m_tools{DrawingTool::freehand, DrawingTool::line,      DrawingTool::arrow,
              DrawingTool::circle,   DrawingTool::highlight, DrawingTool::label}
    , m_toolConfigs{{QStringLiteral("scribble"), QStringLiteral("Freehand Drawing")},
                    {QStringLiteral("line.diagonal"), QStringLiteral("Straight Line")},
                    {QStringLiteral("arrow.up.right"), QStringLiteral("Arrow")},
                    {QStringLiteral("circle"), QStringLiteral("Circle")},
                    {QStringLiteral("highlighter"), QStringLiteral("Highlight")},
                    {QStringLiteral("character"), QStringLiteral("Text Label")}} {
    arrowVariant = arrowVariantFromName(storedText(kArrowVariantKey)).value_or(ArrowVariant::single);
    lineStyle = lineStyleFromName(storedText(kLineStyleKey)).value_or(LineStyle::solid);
    circleStyle = circleStyleFromName(storedText(kCircleStyleKey)).value_or(CircleStyle::standard);
    setFocusPolicy(Qt::NoFocus);
    registerBundledResources(); // the symbols of the plain tools

    m_buttonStack = new QHBoxLayout(this);
    m_buttonStack->setContentsMargins(0, 0, 0, 0);
    m_buttonStack->setSpacing(EditBarView::kButtonSpacing);
    createToolButtons();
    for (size_t j = 0; j < m_toolButtons.size(); ++j) {
        m_toolButtons[j]->setSelected(static_cast<int>(j) == m_selectedIndex);
    }
}

MinimalisticToolPicker::~MinimalisticToolPicker() {
    if (m_variantPopover) {
        m_variantPopover->close();
    }
}

std::optional<DrawingTool> MinimalisticToolPicker::selectedTool() const {
    if (m_selectedIndex < 0) {
        return std::nullopt;
    }
    return m_tools[static_cast<size_t>(m_selectedIndex)];
}

void MinimalisticToolPicker::createToolButtons() {
    for (size_t i = 0; i < m_toolConfigs.size(); ++i) {
        const DrawingTool tool = m_tools[i];
        EditBarButton* button = nullptr;
        switch (tool) {
        case DrawingTool::line:
            button = new EditBarButton(AnnotationGlyphs::line(lineStyle), tooltip(lineStyle), this);
            break;
        case DrawingTool::arrow:
            button = new EditBarButton(AnnotationGlyphs::arrow(arrowVariant), tooltip(arrowVariant), this);
            break;
        case DrawingTool::circle:
            button = new EditBarButton(AnnotationGlyphs::circle(circleStyle), tooltip(circleStyle), this);
            break;
        default:
            button = new EditBarButton(m_toolConfigs[i].symbol, m_toolConfigs[i].tooltip, this);
            break;
        }
        QPointer<MinimalisticToolPicker> self(this);
        const int index = static_cast<int>(i);
        button->onTapped = [self, index] {
            if (self) {
                self->tapped(index);
            }
        };
        if (tool == DrawingTool::line || tool == DrawingTool::arrow || tool == DrawingTool::circle) {
            button->setShowsChevron(true);
            QPointer<EditBarButton> anchor(button);
            button->onChevronTapped = [self, anchor, tool] {
                if (!self || !anchor) {
                    return;
                }
                if (tool == DrawingTool::line) {
                    self->presentLineStylePopover(anchor);
                } else if (tool == DrawingTool::arrow) {
                    self->presentArrowVariantPopover(anchor);
                } else {
                    self->presentCircleStylePopover(anchor);
                }
            };
        }
        m_toolButtons.push_back(button);
        m_buttonStack->addWidget(button);
    }
}

void MinimalisticToolPicker::tapped(int index) {
    highlight(index == m_selectedIndex ? -1 : index);
}

void MinimalisticToolPicker::highlight(int index) {
    m_selectedIndex = index;
    for (size_t j = 0; j < m_toolButtons.size(); ++j) {
        m_toolButtons[j]->setSelected(static_cast<int>(j) == m_selectedIndex);
    }
    if (onSelectionChanged) {
        onSelectionChanged(m_selectedIndex < 0 ? DrawingTool::off
                                               : m_tools[static_cast<size_t>(m_selectedIndex)]);
    }
}

int MinimalisticToolPicker::indexOf(DrawingTool tool) const {
    const auto it = std::find(m_tools.begin(), m_tools.end(), tool);
    return it == m_tools.end() ? -1 : static_cast<int>(it - m_tools.begin());
}

void MinimalisticToolPicker::setSelectedTool(DrawingTool tool) {
    if (tool == DrawingTool::off) {
        highlight(-1);
        return;
    }
    const int index = indexOf(tool);
    if (index >= 0) {
        highlight(index);
    }
}

QString MinimalisticToolPicker::tooltip(ArrowVariant variant) {
    switch (variant) {
    case ArrowVariant::single:
        return QStringLiteral("Single Arrow");
    case ArrowVariant::double_:
        return QStringLiteral("Double Arrow");
    case ArrowVariant::measurement:
        return QStringLiteral("Measurement");
    case ArrowVariant::stopCap:
        return QStringLiteral("Stop Cap");
    case ArrowVariant::dashed:
        return QStringLiteral("Dashed Arrow");
    case ArrowVariant::wavy:
        return QStringLiteral("Wavy Arrow");
    }
    return {};
}

QString MinimalisticToolPicker::tooltip(LineStyle style) {
    switch (style) {
    case LineStyle::solid:
        return QStringLiteral("Solid Line");
    case LineStyle::dashed:
        return QStringLiteral("Dashed Line");
    case LineStyle::wavy:
        return QStringLiteral("Wavy Line");
    }
    return {};
}

QString MinimalisticToolPicker::tooltip(CircleStyle style) {
    switch (style) {
    case CircleStyle::standard:
        return QStringLiteral("Circle");
    case CircleStyle::spotlight:
        return QStringLiteral("Spotlight");
    case CircleStyle::backwardC:
        return QStringLiteral("Backward C-Cuts");
    }
    return {};
}

void MinimalisticToolPicker::presentArrowVariantPopover(EditBarButton* anchor) {
    std::vector<VariantPopover::Option> options;
    const std::pair<const char*, ArrowVariant> entries[] = {
        {"Single", ArrowVariant::single},       {"Double", ArrowVariant::double_},
        {"Dashed Arrow", ArrowVariant::dashed}, {"Wavy Arrow", ArrowVariant::wavy},
        {"Stop Cap", ArrowVariant::stopCap},    {"Measurement", ArrowVariant::measurement},
    };
    for (const auto& [title, variant] : entries) {
        options.push_back(
            {QString::fromLatin1(title), AnnotationGlyphs::arrow(variant), arrowVariantName(variant)});
    }
    QPointer<MinimalisticToolPicker> self(this);
    presentVariantPopover(anchor, std::move(options), arrowVariantName(arrowVariant),
                          [self](const QString& raw) {
                              if (self) {
                                  self->chooseArrowVariant(raw);
                              }
                          });
}

void MinimalisticToolPicker::presentLineStylePopover(EditBarButton* anchor) {
    std::vector<VariantPopover::Option> options;
    const std::pair<const char*, LineStyle> entries[] = {
        {"Solid", LineStyle::solid}, {"Dashed", LineStyle::dashed}, {"Wavy", LineStyle::wavy}};
    for (const auto& [title, style] : entries) {
        options.push_back({QString::fromLatin1(title), AnnotationGlyphs::line(style), lineStyleName(style)});
    }
    QPointer<MinimalisticToolPicker> self(this);
    presentVariantPopover(anchor, std::move(options), lineStyleName(lineStyle), [self](const QString& raw) {
        if (self) {
            self->chooseLineStyle(raw);
        }
    });
}

void MinimalisticToolPicker::presentCircleStylePopover(EditBarButton* anchor) {
    std::vector<VariantPopover::Option> options;
    const std::pair<const char*, CircleStyle> entries[] = {{"Circle", CircleStyle::standard},
                                                           {"Spotlight", CircleStyle::spotlight},
                                                           {"Backward C-Cuts", CircleStyle::backwardC}};
    for (const auto& [title, style] : entries) {
        options.push_back(
            {QString::fromLatin1(title), AnnotationGlyphs::circle(style), circleStyleName(style)});
    }
    QPointer<MinimalisticToolPicker> self(this);
    presentVariantPopover(anchor, std::move(options), circleStyleName(circleStyle),
                          [self](const QString& raw) {
                              if (self) {
                                  self->chooseCircleStyle(raw);
                              }
                          });
}

void MinimalisticToolPicker::presentVariantPopover(EditBarButton* anchor,
                                                   std::vector<VariantPopover::Option> options,
                                                   const QString& initial,
                                                   std::function<void(const QString&)> onSelect) {
    if (m_variantPopover) {
        m_variantPopover->close(); // at most one style popover at a time
    }
    auto* popover = new VariantPopover(std::move(options), initial, std::move(onSelect));
    m_variantPopover = popover;
    popover->showAbove(anchor);
}

void MinimalisticToolPicker::chooseArrowVariant(const QString& rawValue) {
    const auto variant = arrowVariantFromName(rawValue);
    if (!variant) {
        return;
    }
    arrowVariant = *variant;
    Platform::UserDefaults::standard().set(kArrowVariantKey, rawValue);
    const int index = indexOf(DrawingTool::arrow);
    if (index >= 0 && static_cast<size_t>(index) < m_toolButtons.size()) {
        m_toolButtons[static_cast<size_t>(index)]->updateImage(AnnotationGlyphs::arrow(arrowVariant),
                                                               tooltip(arrowVariant));
    }
    if (onArrowVariantChanged) {
        onArrowVariantChanged(arrowVariant);
    }
    if (index >= 0) {
        highlight(index);
    }
}

void MinimalisticToolPicker::chooseLineStyle(const QString& rawValue) {
    const auto style = lineStyleFromName(rawValue);
    if (!style) {
        return;
    }
    lineStyle = *style;
    Platform::UserDefaults::standard().set(kLineStyleKey, rawValue);
    const int index = indexOf(DrawingTool::line);
    if (index >= 0 && static_cast<size_t>(index) < m_toolButtons.size()) {
        m_toolButtons[static_cast<size_t>(index)]->updateImage(AnnotationGlyphs::line(lineStyle),
                                                               tooltip(lineStyle));
    }
    if (onLineStyleChanged) {
        onLineStyleChanged(lineStyle);
    }
    if (index >= 0) {
        highlight(index);
    }
}

void MinimalisticToolPicker::chooseCircleStyle(const QString& rawValue) {
    const auto style = circleStyleFromName(rawValue);
    if (!style) {
        return;
    }
    circleStyle = *style;
    Platform::UserDefaults::standard().set(kCircleStyleKey, rawValue);
    const int index = indexOf(DrawingTool::circle);
    if (index >= 0 && static_cast<size_t>(index) < m_toolButtons.size()) {
        m_toolButtons[static_cast<size_t>(index)]->updateImage(AnnotationGlyphs::circle(circleStyle),
                                                               tooltip(circleStyle));
    }
    if (onCircleStyleChanged) {
        onCircleStyleChanged(circleStyle);
    }
    if (index >= 0) {
        highlight(index);
    }
}

QSize MinimalisticToolPicker::sizeHint() const {
    if (!m_buttonStack) {
        return QSize(0, EditBarButton::kButtonSize);
    }
    const QSize fitting = m_buttonStack->sizeHint();
    return QSize(fitting.width(), std::max(fitting.height(), EditBarButton::kButtonSize));
}
