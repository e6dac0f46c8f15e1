#pragma once

#include "Annotations/DrawingTool.h"
#include "Controls/ui/VariantPopover.h"
#include "Stack/AnnotationStyles.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class EditBarButton;
class QHBoxLayout;

// The drawing-tool picker of the control bar: one edit-bar button per tool; clicking the highlighted
// tool again stops drawing. The line, arrow and circle buttons show their current style's glyph and
// carry a chevron that opens a popover of the styles. The chosen styles are kept in the settings
// ("zentu.arrowVariant", "zentu.lineStyle", "zentu.circleStyle"). Holds no reference to the overlay:
// every change goes out through the callbacks. Main thread.
class MinimalisticToolPicker : public QWidget {
    Q_OBJECT
public:
    struct ToolConfig {
        QString symbol;
        QString tooltip;
    };

    explicit MinimalisticToolPicker(QWidget* parent = nullptr);
    ~MinimalisticToolPicker() override;

    const std::vector<DrawingTool>& tools() const { return m_tools; }
    const std::vector<ToolConfig>& toolConfigs() const { return m_toolConfigs; }
    const std::vector<EditBarButton*>& toolButtons() const { return m_toolButtons; }
    // Index into tools() of the highlighted button; -1 when no tool is chosen.
    int selectedIndex() const { return m_selectedIndex; }
    // The selected tool; none when no tool is selected.
    std::optional<DrawingTool> selectedTool() const;
    // The style popover last shown, while it is open.
    VariantPopover* variantPopover() const { return m_variantPopover; }

    ArrowVariant arrowVariant = ArrowVariant::single;
    LineStyle lineStyle = LineStyle::solid;
    CircleStyle circleStyle = CircleStyle::standard;

    // Every highlight change reports the chosen tool, or `off`, also when nothing changed.
    std::function<void(DrawingTool)> onSelectionChanged;
    std::function<void(ArrowVariant)> onArrowVariantChanged;
    std::function<void(LineStyle)> onLineStyleChanged;
    std::function<void(CircleStyle)> onCircleStyleChanged;

    // `off` deselects every tool; a tool of the list selects its first button; then reports the
    // selection. A tool that is not in the list changes and reports nothing.
    void setSelectedTool(DrawingTool tool);

    void presentArrowVariantPopover(EditBarButton* anchor);
    void presentLineStylePopover(EditBarButton* anchor);
    void presentCircleStylePopover(EditBarButton* anchor);

    // The texts the buttons of the styled tools show for a style.
    static QString tooltip(ArrowVariant variant);
    static QString tooltip(LineStyle style);
    static QString tooltip(CircleStyle style);

    QSize sizeHint() const override;

private:
    void createToolButtons();
    void tapped(int index);
    void highlight(int index);
    void presentVariantPopover(EditBarButton* anchor, std::vector<VariantPopover::Option> options,
                               const QString& initial, std::function<void(const QString&)> onSelect);
    void chooseArrowVariant(const QString& rawValue);
    void chooseLineStyle(const QString& rawValue);
    void chooseCircleStyle(const QString& rawValue);
    int indexOf(DrawingTool tool) const;

    std::vector<DrawingTool> m_tools;
    std::vector<ToolConfig> m_toolConfigs;
    int m_selectedIndex = -1;
    std::vector<EditBarButton*> m_toolButtons;
    QHBoxLayout* m_buttonStack = nullptr;
    QPointer<VariantPopover> m_variantPopover;
};
