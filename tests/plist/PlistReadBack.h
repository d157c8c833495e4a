#pragma once

// Reads our property lists back with an independent reader (Python's
// plistlib) and brings both sides into one comparable JSON form: data as
// {"$data": hex}, integers as {"$int": decimal text}, so neither loses
// anything to JSON's doubles or its lack of a byte type.

#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QVariantMap>

namespace portsmith::test {

inline const char* plistToJsonScript()
{
    return "import json, plistlib, sys\n"
           "def conv(v):\n"
           "    if isinstance(v, dict):\n"
           "        return {k: conv(x) for k, x in v.items()}\n"
           "    if isinstance(v, bytes):\n"
           "        return {'$data': v.hex()}\n"
           "    if isinstance(v, bool):\n"
           "        return v\n"
           "    if isinstance(v, int):\n"
           "        return {'$int': str(v)}\n"
           "    if isinstance(v, str):\n"
           "        return v\n"
           "    raise TypeError(type(v).__name__)\n"
           "with open(sys.argv[1], 'rb') as f:\n"
           "    print(json.dumps(conv(plistlib.load(f, fmt=plistlib.FMT_XML))))\n";
}

// The file as plistlib reads it; on failure an empty object and `error` says why.
inline QJsonObject readPlistWithPython(const QString& path, QString* error)
{
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(python3(), {QStringLiteral("-c"), QString::fromLatin1(plistToJsonScript()), path});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        *error = QStringLiteral("plistlib failed: ") + python.errorString() + QLatin1Char('\n')
            + QString::fromUtf8(python.readAll());
        return {};
    }
    const QByteArray output = python.readAll();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(output, &parseError);
    if (!document.isObject()) {
        *error = QStringLiteral("not a JSON object: ") + parseError.errorString() + QLatin1Char('\n')
            + QString::fromUtf8(output);
        return {};
    }
    return document.object();
}

// The same form made from the values we handed to the writer.
inline QJsonValue plistJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), plistJson(it.value()));
        return object;
    }
    case QMetaType::QByteArray:
        return QJsonObject{{QStringLiteral("$data"), QString::fromLatin1(value.toByteArray().toHex())}};
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return QJsonObject{{QStringLiteral("$int"), QString::number(value.toLongLong())}};
    default:
        return value.toString();
    }
}

} // namespace portsmith::test
