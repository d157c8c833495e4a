#pragma once

#include "ids/IDPair.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

namespace portsmith {

// The reference reading of an ID database: a scan of its lines from the
// first, as the format's line rules describe it, that ends at the wanted
// device or at the end of the wanted vendor's first block. Lines beginning
// with two tabs (sub-entries) are skipped, never taken for devices; any other
// line that begins with neither "#" nor a tab ends the vendor's block,
// section headings such as "C 00" or "HID 01" included. The index gives the
// same answers much faster; this is what it is checked and measured against.
QString nameByLineRules(QStringView text, quint16 vendorID, quint16 deviceID);

// The same answers for many pairs in one scan of the text.
QHash<IDPair, QString> namesByLineRules(QStringView text, const QList<IDPair>& pairs);

} // namespace portsmith
