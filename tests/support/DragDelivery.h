#pragma once

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace TestSupport {

// What a drag over a window was told: every move's answer (what the dragging program sees), and
// whether the drop came and was taken.
struct DragAnswers {
    std::vector<bool> moves;
    bool dropCame = false;
    bool dropTaken = false;
};

// Drags `data` over the top-level widget `window` (shown) through the points given in its own
// coordinates, as Qt hands a drag of the platform to a window: an enter and a move at the first
// point, a move at every further point, each move starting with the answer the last one got
// ("handling the enter should suffice"), and the drop at the last point only when the last move
// was taken (a drag source sends a leave instead).
inline DragAnswers deliverDrag(QWidget& window, const QMimeData& data, const std::vector<QPointF>& points,
                               Qt::DropActions actions = Qt::CopyAction) {
    DragAnswers answers;
    QWindow* handle = window.windowHandle();
    if (!handle || points.empty())
        return answers;
    Qt::DropAction taken = Qt::IgnoreAction;
    QDragEnterEvent enter(points.front().toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(handle, &enter);
    if (enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction)
        taken = enter.dropAction();
    for (const QPointF& point : points) {
        QDragMoveEvent move(point.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
        if (taken != Qt::IgnoreAction && actions.testFlag(taken)) {
            move.setDropAction(taken);
            move.accept();
        }
        QGuiApplication::sendEvent(handle, &move);
        taken = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
        answers.moves.push_back(move.isAccepted());
    }
    if (taken == Qt::IgnoreAction) {
        QDragLeaveEvent leave;
        QGuiApplication::sendEvent(handle, &leave);
        return answers;
    }
    QDropEvent drop(points.back(), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(handle, &drop);
    answers.dropCame = true;
    answers.dropTaken = drop.isAccepted();
    return answers;
}

} // namespace TestSupport
