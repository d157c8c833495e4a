#include "model/CollectorError.h"

namespace portsmith {

CollectorError::CollectorError(Kind kind, const QString& message)
    : m_kind(kind), m_message(message), m_utf8(message.toUtf8())
{
}

CollectorError CollectorError::missingTool(const QString& message)
{
    return CollectorError(Kind::MissingTool, message);
}

CollectorError CollectorError::operationFailed(const QString& message)
{
    return CollectorError(Kind::OperationFailed, message);
}

PlatformError::PlatformError(const QString& description) : m_description(description), m_utf8(description.toUtf8()) { }

QString errorDescription(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const CollectorError*>(&error))
        return own->errorDescription();
    if (const auto* platform = dynamic_cast<const PlatformError*>(&error))
        return platform->errorDescription();
    return QString::fromUtf8(error.what());
}

} // namespace portsmith
