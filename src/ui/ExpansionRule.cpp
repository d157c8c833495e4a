#include "ui/ExpansionRule.h"

namespace portsmith {

QSet<QString> expandedAfterListChange(const QSet<QString>& expanded, const QStringList& previousKeys,
                                      const QStringList& currentKeys)
{
    if (previousKeys == currentKeys)
        return expanded;
    const QSet<QString> current(currentKeys.cbegin(), currentKeys.cend());
    return expanded.isEmpty() ? current : expanded + current;
}

} // namespace portsmith
