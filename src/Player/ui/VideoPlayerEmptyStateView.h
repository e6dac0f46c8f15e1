#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
#include <QMenu>
class QGraphicsOpacityEffect;

// The placeholder over the video pane while there is no picture: an icon, a title, an explanation and
// an instruction, or a lone icon when the pane is too small for the text. While idle, its icon opens a
// menu to open a video or start a live capture. Main thread.
class VideoPlayerEmptyStateView : public QWidget {
    Q_OBJECT
public:
    enum class Purpose { idle, liveStartup, streamStartup };

    explicit VideoPlayerEmptyStateView(QWidget* parent = nullptr);

    Purpose purpose() const { return m_purpose; }
    // Applies the texts and icon of a new purpose; the same purpose again changes nothing (unless an
    // error is shown, which any purpose replaces).
    void setPurpose(Purpose purpose);
    // The idle placeholder telling why the last video could not be played.
    void showError(const QString& message);
    bool isShowingError() const { return m_showingError; }

    bool isCompact() const { return m_isCompact; }
    bool isReadyForCompactCheck() const { return m_isReadyForCompactCheck; }
    // How often the texts of a purpose were applied (construction counts once).
    int purposeApplications() const { return m_purposeApplications; }

    QWidget* fullContainer() const { return m_fullContainer; }
    QWidget* iconView() const { return m_iconView; }
    QWidget* compactIconView() const { return m_compactIconView; }
    QLabel* primaryLabel() const { return m_primaryLabel; }
    QLabel* secondaryLabel() const { return m_secondaryLabel; }
    QLabel* menuInstructionLabel() const { return m_menuInstructionLabel; }
    QString symbolName() const;
    bool isHoveringFullIcon() const { return m_isHoveringFullIcon; }
    bool isHoveringCompactIcon() const { return m_isHoveringCompactIcon; }

    // The menu's two commands; an unset one shows disabled.
    std::function<void()> onOpenVideo;
    // Installed by the window (the live capture's start); unset, the item shows disabled.
    std::function<void()> onStartLiveCapture;
    // The action menu as built for the icon (for tests: the menu last opened, null before).
    QMenu* actionMenu() const { return m_actionMenu; }
    QMenu* buildActionMenu();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyPurpose();
    void relayout();
    void setCompact(bool compact);
    void showActionMenu(QWidget* anchor);
    void setHover(QWidget* icon, bool hovered);

    Purpose m_purpose = Purpose::idle;
    bool m_isCompact = false;
    bool m_isReadyForCompactCheck = false;
    bool m_showingError = false;
    bool m_isHoveringFullIcon = false;
    bool m_isHoveringCompactIcon = false;
    int m_purposeApplications = 0;
    QWidget* m_fullContainer = nullptr;
    QWidget* m_iconView = nullptr;
    QWidget* m_compactIconView = nullptr;
    QLabel* m_primaryLabel = nullptr;
    QLabel* m_secondaryLabel = nullptr;
    QWidget* m_dividerView = nullptr;
    QLabel* m_menuInstructionLabel = nullptr;
    QGraphicsOpacityEffect* m_fullOpacity = nullptr;
    QGraphicsOpacityEffect* m_compactOpacity = nullptr;
    QPointer<QMenu> m_actionMenu;
};
