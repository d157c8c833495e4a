#include "app/PortMapMemory.h"

namespace portsmith {

QString portMapMemoryKey(const PortMapSource& source)
{
    if (source.kind == QLatin1String("machine"))
        return source.kind;
    if (source.kind.isEmpty() || source.path.isEmpty())
        return {};
    return source.kind + QLatin1Char(':') + source.path;
}

QString rememberedMapDateText(const QDateTime& savedAt)
{
    return savedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace portsmith
