#pragma once

#include <QByteArray>
#include <QString>

namespace portsmith {

// Throws CollectorError::operationFailed unless `body` is a whole ID database
// that may replace the stored copy `named`: UTF-8 throughout ("downloaded
// file is not UTF-8 text"), every line a comment, blank or an entry of the
// format ("... line N is neither a comment nor an entry"), the last line
// ended, and, for pci.ids and usb.ids, the section that closes that file
// present (device classes, video class terminal types). An HTML page or a
// file cut short fails here even when it holds the marker words.
void checkWholeDatabase(const QString& named, const QByteArray& body);

} // namespace portsmith
