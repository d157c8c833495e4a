#pragma once

#include "registry/Registry.h"

#include <QByteArray>

namespace portsmith {

// What the registry shows, as the XML property list "ioreg -a -l" writes:
// each entry a dictionary with its class under "IOObjectClass", its
// properties and its children under "IORegistryEntryChildren", the root at
// the top. Read back as a recorded registry it scans as `registry` does.
// Everything is kept, serial numbers too, and names as they are: when a text
// holds characters XML cannot, every text is written escaped and the
// recording says so (RecordingTextEscapes.h). Values the recording's reader cannot
// use (dates, reals) come back as one such value, so a key stays present. A
// registry without a root gives a bare root entry. Throws PlatformError when
// the serialiser fails.
QByteArray registryRecordingXml(const Registry& registry);

} // namespace portsmith
