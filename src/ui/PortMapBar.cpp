#include "ui/PortMapBar.h"

#include "ui/EditorStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace portsmith {

PortMapBar::PortMapBar(const QString& objectName, const QList<PanelButton>& buttons, QWidget* parent)
    : RoundedPanel(QPalette::AlternateBase, 10, parent), m_message(new QLabel)
{
    setObjectName(objectName);
    // Tinted with the accent colour, so it reads as a notice, not as part of the list.
    QPalette tinted = palette();
    tinted.setColor(QPalette::AlternateBase, style::faded(palette().color(QPalette::Highlight), 0.18));
    setPalette(tinted);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(8);
    m_message->setObjectName(objectName + QStringLiteral("Message"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(style::captionFont());
    row->addWidget(m_message, 1);
    for (int i = 0; i < buttons.size(); ++i) {
        auto* button = new QPushButton(buttons.at(i).text);
        button->setObjectName(buttons.at(i).objectName);
        connect(button, &QPushButton::clicked, this, [this, i] { emit buttonPressed(i); });
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    hide();
}

void PortMapBar::showMessage(const QString& text)
{
    m_message->setText(text);
    show();
}

QString PortMapBar::message() const
{
    return m_message->text();
}

} // namespace portsmith
