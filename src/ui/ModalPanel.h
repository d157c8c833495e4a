#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>

class QMessageBox;
class QWidget;

namespace portsmith {

// One button of a panel; the first one given is the default.
struct PanelButton {
    QString objectName;
    QString text;
};

// An informational alert window: the About and Help panels, the port-limit alert.
struct PanelContent {
    QString objectName;
    QString messageText;
    QString informativeText;
    QIcon icon; // null: the information icon
    QList<PanelButton> buttons;
};

// The one way the window shows a modal panel: window-modal, opened with
// open() so the event loop keeps running (tests find it by objectName and
// press its buttons). `closed` gets the index of the button pressed, or -1
// when the panel was closed otherwise (Escape, the title bar); the panel
// deletes itself afterwards.
QMessageBox* openPanel(QWidget* parent, const PanelContent& content, std::function<void(int pressed)> closed);

} // namespace portsmith
