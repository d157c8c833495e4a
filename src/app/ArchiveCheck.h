#pragma once

#include <QString>

namespace portsmith {

// Reads the ZIP back and checks that it holds every file below `folder`
// under the folder's own name ("Portsmith_Work/..."), each at its size on
// disk. Throws CollectorError naming what is missing or unreadable.
void checkArchiveHoldsFolder(const QString& zip, const QString& folder);

} // namespace portsmith
