#pragma once

// Shared helpers of the test programs: scoped temporary folders, fixture
// paths and the stand-in tools as built.

#if __has_include("support/ToolPaths.h")
#include "support/ToolPaths.h"
#endif

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace portsmith::test {

// A fresh folder removed with everything in it when the object goes.
class ScopedTempDir {
public:
    ScopedTempDir() { QVERIFY2(m_dir.isValid(), "cannot create a temporary folder"); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// A file below tests/ in the source tree, e.g. fixture("scan/fixtures/x.xml").
inline QString fixture(const QString& relativePath)
{
    return QStringLiteral(PORTSMITH_TESTS_DIR "/") + relativePath;
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Writes an executable /bin/sh script (a fake outside tool) and returns its path.
inline QString writeScript(const QString& path, const QByteArray& body)
{
    if (!writeFile(path, "#!/bin/sh\n" + body + "\n"))
        return {};
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

#if __has_include("support/ToolPaths.h") && defined(PORTSMITH_TEST_TOOL_PLUTIL) && defined(PORTSMITH_TEST_TOOL_DITTO)
// Our stand-in tools as this build made them; sysctl as installed.
inline ToolPaths builtTools()
{
    ToolPaths tools = ToolPaths::installed();
    tools.propertyListTool = QStringLiteral(PORTSMITH_TEST_TOOL_PLUTIL);
    tools.archiver = QStringLiteral(PORTSMITH_TEST_TOOL_DITTO);
    return tools;
}
#endif

// Python is there only to read our output independently (plistlib, zipfile).
inline QString python3()
{
    for (const char* candidate : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
        if (QFile::exists(QString::fromLatin1(candidate)))
            return QString::fromLatin1(candidate);
    }
    return {};
}

} // namespace portsmith::test
