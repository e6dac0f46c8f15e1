#include "Stack/ui/RowRenameHandler.h"

#include "Stack/ui/StackRowLabelField.h"
#include "Utilities/SystemColors.h"
#include "Utilities/ui/TrackRowStyling.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTimer>
#include <QToolTip>

RowRenameHandler::RowRenameHandler() = default;

RowRenameHandler::~RowRenameHandler() {
    removeClickMonitor();
}

QColor RowRenameHandler::labelTextColor(const std::optional<QColor>& rowColor,
                                        const std::optional<QColor>& rowTextColor) {
    if (rowTextColor && rowTextColor->isValid()) {
        return *rowTextColor;
    }
    return rowColor ? SystemColors::label() : SystemColors::secondaryLabel();
}

QColor RowRenameHandler::labelBackground(const QColor& rowColor) {
    return TrackRowStyling::rowFill(rowColor, false);
}

std::optional<QString> RowRenameHandler::refusalReason(const QString& name, const QString& originalName,
                                                       const QStringList& rowNames) {
    if (name.isEmpty()) {
        return QStringLiteral("A row name cannot be empty.");
    }
    if (name == originalName) {
        return std::nullopt;
    }
    const QString folded = name.toLower();
    for (const QString& existing : rowNames) {
        if (existing.toLower() == folded) {
            return QStringLiteral("A row named “%1” already exists.").arg(existing);
        }
    }
    return std::nullopt;
}

void RowRenameHandler::applyLabelLook(StackRowLabelField* field) const {
    field->setTextColor(labelTextColor(rowColor, rowTextColor));
}

void RowRenameHandler::beginEditing(StackRowLabelField* field) {
    if (!field) {
        return;
    }
    if (m_editingField && m_editingField != field) {
        // A rename started while another runs takes over the handler; the old field only gets its
        // label look back.
        m_editingField->removeEventFilter(this);
        m_editingField->setEditable(false);
    }
    if (rowColor) {
        field->setDrawsBackground(true);
        field->setBackgroundColor(labelBackground(*rowColor));
    } else {
        field->setDrawsBackground(false);
    }
    applyLabelLook(field);
    field->setEditable(true);
    field->installEventFilter(this);
    m_editingField = field;
    installClickMonitor();
    field->setFocus(Qt::OtherFocusReason);
}

void RowRenameHandler::commit(StackRowLabelField* field) {
    if (!field || !currentRowId || m_isCommitting) {
        return;
    }
    // Applying the name may rebuild the rows, which hides this field and takes its focus: that
    // focus loss must not commit a second time.
    m_isCommitting = true;
    const auto clearCommitting = qScopeGuard([this] { m_isCommitting = false; });
    const QUuid rowId = *currentRowId;
    const QString name = field->text().trimmed();
    if (name == originalName) {
        field->setText(originalName); // without the spaces typed around it
        endEditing(field);
        return;
    }
    const QStringList names = allRowNames ? allRowNames() : QStringList();
    // The callbacks may rebuild the rows, and with them this field.
    QPointer<StackRowLabelField> guard(field);
    if (const std::optional<QString> reason = refusalReason(name, originalName, names)) {
        field->setText(originalName);
        if (onRenameCancelled) {
            onRenameCancelled(rowId);
        }
        endEditing(guard);
        if (!guard) {
            return;
        }
        // The refusal is shown, not only undone: a red border for 0.8 s and the reason beside it.
        field->setBorderWidth(2);
        QPointer<StackRowLabelField> shown(field);
        QTimer::singleShot(refusedBorderMs, field, [shown] {
            if (shown) {
                shown->setBorderWidth(0);
            }
        });
        if (field->isVisible()) {
            QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), *reason, field, {},
                               refusedBorderMs * 3);
        }
        return;
    }
    const QString oldName = originalName;
    if (onRenameConfirmed) {
        onRenameConfirmed(rowId, oldName, name);
    }
    if (guard) {
        guard->setText(name);
    }
    endEditing(guard);
}

void RowRenameHandler::endEditing(StackRowLabelField* field) {
    if (field) {
        field->removeEventFilter(this);
        field->setEditable(false);
        field->setBorderWidth(0);
        applyLabelLook(field);
        if (field->hasFocus()) {
            field->clearFocus();
        }
    }
    removeClickMonitor();
    m_editingField = nullptr;
    if (currentRowId) {
        const QUuid rowId = *currentRowId;
        currentRowId.reset();
        if (onEditingEnded) {
            onEditingEnded(rowId);
        }
    }
}

void RowRenameHandler::installClickMonitor() {
    if (!m_clickMonitorInstalled) {
        qApp->installEventFilter(this);
        m_clickMonitorInstalled = true;
    }
}

void RowRenameHandler::removeClickMonitor() {
    if (m_clickMonitorInstalled) {
        qApp->removeEventFilter(this);
        m_clickMonitorInstalled = false;
    }
}

bool RowRenameHandler::eventFilter(QObject* watched, QEvent* event) {
    StackRowLabelField* field = m_editingField;
    if (!field) {
        removeClickMonitor(); // the field went with a reload of the rows
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // The click monitor sees every press of the application (each widget of a propagation
        // step); only the first receiver, a widget of some window, decides. The event goes on.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget == field || field->isAncestorOf(widget)) {
            return false;
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint inField = field->mapFromGlobal(mouse->globalPosition().toPoint());
        if (!field->rect().contains(inField)) {
            commit(field);
        }
        return false;
    }
    case QEvent::KeyPress: {
        if (watched != field) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            commit(field);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            QPointer<StackRowLabelField> guard(field);
            field->setText(originalName);
            commit(field);
            endEditing(guard);
            return true;
        }
        return false;
    }
    case QEvent::FocusOut: {
        if (watched != field) {
            return false;
        }
        // Another window or a popup taking the keyboard leaves the edit running.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            commit(field);
        }
        return false;
    }
    default:
        return false;
    }
}
