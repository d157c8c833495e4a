#include "model/ConnectorType.h"

namespace portsmith {

const QList<ConnectorChoice>& connectorChoices()
{
    static const QList<ConnectorChoice> choices{
        {connector::usb2, QStringLiteral("USB2")},
        {connector::usb3, QStringLiteral("USB3")},
        {connector::typeCWithSwitch, QStringLiteral("Type-C+Sw")},
        {connector::typeC, QStringLiteral("Type-C")},
        {connector::internal, QStringLiteral("Internal")},
    };
    return choices;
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
