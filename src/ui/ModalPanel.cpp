#include "ui/ModalPanel.h"

#include <QMessageBox>
#include <QPushButton>

namespace portsmith {

QMessageBox* openPanel(QWidget* parent, const PanelContent& content, std::function<void(int pressed)> closed)
{
    auto* panel = new QMessageBox(parent);
    panel->setObjectName(content.objectName);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowTitle(content.messageText);
    panel->setText(content.messageText);
    panel->setInformativeText(content.informativeText);
    if (content.icon.isNull())
        panel->setIcon(QMessageBox::Information);
    else
        panel->setIconPixmap(content.icon.pixmap(64, 64));
    QList<QPushButton*> buttons;
    for (const PanelButton& button : content.buttons) {
        // Every button closes the panel; the last one is also what Escape presses.
        QPushButton* added = panel->addButton(button.text, QMessageBox::AcceptRole);
        added->setObjectName(button.objectName);
        buttons.append(added);
    }
    if (!buttons.isEmpty()) {
        panel->setDefaultButton(buttons.constFirst());
        panel->setEscapeButton(buttons.constLast());
    }
    QObject::connect(panel, &QDialog::finished, panel, [panel, buttons, closed = std::move(closed)] {
        const int pressed = int(buttons.indexOf(qobject_cast<QPushButton*>(panel->clickedButton())));
        if (closed)
            closed(pressed);
    });
    panel->open();
    return panel;
}

} // namespace portsmith
