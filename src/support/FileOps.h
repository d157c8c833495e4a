#pragma once

#include <QByteArray>
#include <QString>

namespace portsmith {

// File-system steps that may fail; each throws a PlatformError whose
// description names the path and the reason.

// Writes through a temporary file beside `path` that then replaces it, so a
// reader sees the old content or the new one, never a part.
void writeFileAtomically(const QString& path, const QByteArray& bytes);
void writeTextFileAtomically(const QString& path, const QString& text); // UTF-8

// The same one-step replacement with every failure reported (a full disk
// too), but not forced to disk: for the files of a work folder that is packed
// and removed within one run, where only the archive, which its archiver
// syncs, must outlive a crash. A file that exists keeps its permissions.
void writeWorkFile(const QString& path, const QByteArray& bytes);
void writeWorkTextFile(const QString& path, const QString& text); // UTF-8

// Writes into what is at `path` as it is, for a pipe or a device (a process
// substitution's /dev/fd/N, /dev/stdout) that holds nothing to replace.
void writeIntoStream(const QString& path, const QByteArray& bytes);

// Creates the folder and any missing parents; an existing folder is fine.
void createFolder(const QString& path);

// Removes a file or a folder with everything in it; a missing path is fine.
// Symbolic links are removed, never followed.
void removeItem(const QString& path);

} // namespace portsmith
