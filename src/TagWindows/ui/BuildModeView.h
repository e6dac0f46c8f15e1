#pragma once

#include "Platform/UndoManager.h"
#include "TagWindows/CustomTagTypes.h"
#include "TagWindows/TagSelectionManager.h"

#include <QPointF>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QMouseEvent;
class QScrollArea;
class TagWindowState;

// The Build-mode editor of a tag window. Until the layout editor is built this is a placeholder with
// the members the tag window uses: it shows the selected template's buttons where they lie, keeps a
// selection manager, the drag-and-drop settings and the frozen state, and edits nothing.
class BuildModeView : public QWidget {
    Q_OBJECT
public:
    // A link between two buttons, as the editor selects it.
    using Link = std::pair<QUuid, QUuid>;

    explicit BuildModeView(std::shared_ptr<TagWindowState> windowState, QWidget* parent = nullptr);

    std::weak_ptr<Platform::UndoManager> globalUndoManager;
    DragDropConfiguration dragDropConfig = DragDropConfiguration::makeDefault();
    bool showLinkLines = false;
    bool isLayoutFrozen = false;
    TagSelectionManager selectionManager;
    QWidget* selectedButtonView = nullptr;
    QSet<Link> selectedLinks;
    QScrollArea* scrollView() const { return m_scrollView; }

    void addNewButton(CustomTagButtonKind kind);
    void startButtonDragOperation(QMouseEvent* event, CustomTagButtonKind kind);
    void deleteSelectedButton();
    bool handleDeleteKey();
    void toggleLinkVisualization();
    void applyScrollOffset(QPointF offset);
    QPointF visibleOrigin() const;
    void updateLayoutFrozenState();
    void updateTemplate(const std::optional<TagWindowTemplate>& tagTemplate);

    // What the placeholder was last told, for the pane's tests.
    int addRequests = 0;
    int dragRequests = 0;
    const std::optional<TagWindowTemplate>& shownTemplate() const { return m_template; }

private:
    class Canvas;

    std::shared_ptr<TagWindowState> m_windowState;
    QScrollArea* m_scrollView;
    Canvas* m_canvas;
    std::optional<TagWindowTemplate> m_template;
};
