#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace portsmith {

// Which controllers the editor shows expanded once the ordered list of
// controller stableIDs has gone from `previousKeys` to `currentKeys`: nothing
// changes while the list stays the same (a collapse survives rescans of the
// same hardware); a changed list expands all its controllers, keeping the keys
// of those that went, for when they come back.
QSet<QString> expandedAfterListChange(const QSet<QString>& expanded, const QStringList& previousKeys,
                                      const QStringList& currentKeys);

} // namespace portsmith
