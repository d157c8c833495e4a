#pragma once

#include "model/CollectorError.h"
#include "registry/Registry.h"
#include "registry/RegistryTree.h"

#include <QString>

#include <memory>

namespace portsmith {

// A recorded registry that could not be loaded; the description names the
// file and what is wrong with it.
class RegistryLoadError : public PlatformError {
public:
    RegistryLoadError(const QString& origin, const QString& reason);

    // What is wrong, without the origin: "the file is empty", ...
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

// The registry recorded in a property-list file as "ioreg -a -l" writes it
// (XML, or its binary conversion). Each entry is a dictionary: "IOObjectClass"
// its class, "IORegistryEntryChildren" its children (an array of entries, or
// one entry); the other keys ioreg adds of its own are dropped, everything
// else is the entry's property map. A top-level array (as "ioreg -a -r"
// writes it) becomes the children of a bare root of class "IORegistryEntry".
// A path to something other than a regular file (a named pipe, a process
// substitution's /dev/fd/N) is read once to its end, within the same 1 GiB.
// Throws RegistryLoadError.
std::shared_ptr<const Registry> loadRecordedRegistry(const QString& path);

// The same from bytes already in memory; `origin` names them in errors.
std::shared_ptr<const Registry> recordedRegistryFromBytes(const QByteArray& bytes, const QString& origin);

// The recorded tree itself, for sources that read a recording again.
RegistryTreeEntry loadRecordedTree(const QString& path);
RegistryTreeEntry recordedTreeFromBytes(const QByteArray& bytes, const QString& origin);

// Keys ioreg adds to each entry that are not registry properties, and the
// mark of an escaped recording (RecordingTextEscapes.h); a recording's reader
// drops them, so a writer must not use them as properties.
bool isRecorderKey(const QString& key);

// The same read from an open descriptor to its end (a pipe delivers in
// chunks), refused once it brings more than `limit` bytes.
std::shared_ptr<const Registry> recordedRegistryFromDescriptor(int descriptor, const QString& origin, qint64 limit);

// The same from standard input, within 1 GiB; "standard input" names it in errors.
std::shared_ptr<const Registry> recordedRegistryFromStandardInput();

} // namespace portsmith
