#include "model/ConnectorType.h"

namespace portsmith {

const QList<ConnectorChoice>& connectorChoices()
{
    static const QList<ConnectorChoice> choices{
        {connector::usb2, QStringLiteral("USB2"), QStringLiteral("A USB 2 Type-A connector")},
        {connector::usb3, QStringLiteral("USB3"), QStringLiteral("A USB 3 Type-A connector")},
        {connector::typeCWithSwitch, QStringLiteral("Type-C+Sw"),
         QStringLiteral("A Type-C connector whose two orientations share one USB 3 port through a switch")},
        {connector::typeC, QStringLiteral("Type-C"),
         QStringLiteral("A Type-C connector whose two orientations use separate USB 3 ports")},
        {connector::internal, QStringLiteral("Internal"), QStringLiteral("An internal port with no connector")},
    };
    return choices;
}

QString connectorExplanation(qint64 code)
{
    for (const ConnectorChoice& choice : connectorChoices()) {
        if (choice.code == code)
            return choice.explanation;
    }
    return {};
}

QString connectorLabel(qint64 code)
{
    for (const ConnectorChoice& choice : connectorChoices()) {
        if (choice.code == code)
            return choice.label;
    }
    return {};
}

} // namespace portsmith
