#include "ui/ActionButton.h"

#include <QKeyEvent>

namespace portsmith {

ActionButton::ActionButton(QAction* action, const QString& objectName, QWidget* parent) : QToolButton(parent)
{
    setObjectName(objectName);
    setDefaultAction(action);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFocusPolicy(Qt::StrongFocus);
}

void ActionButton::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

} // namespace portsmith
