#include "app/PortMapMemory.h"

namespace portsmith {

QString rememberedMapDateText(const QDateTime& savedAt)
{
    return savedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace portsmith
