#pragma once

#include <QToolButton>

class QAction;

namespace portsmith {

// A button that shows and triggers one action, reached with Tab and pressed
// with Space, Enter or Return.
class ActionButton : public QToolButton {
    Q_OBJECT

public:
    ActionButton(QAction* action, const QString& objectName, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace portsmith
