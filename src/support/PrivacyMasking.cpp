#include "support/PrivacyMasking.h"

#include "support/FileOps.h"
#include "support/MaskingRules.h"
#include "support/ProcessRunner.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>

#include <exception>
#include <optional>

namespace portsmith {

namespace {

bool isPropertyListKind(const QString& suffix)
{
    return suffix == u"plist" || suffix == u"spx" || suffix == u"xml";
}

bool isTextLikeKind(const QString& suffix)
{
    return isPropertyListKind(suffix) || suffix == u"txt" || suffix == u"log";
}

QString lowerSuffix(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

// Rewrites a binary property list in place as XML so the rules can see its
// values. Anything that is not a property list, or a tool that fails, leaves
// the file as it was; masking goes on with it either way.
void normaliseToXml(const QString& path, const QString& propertyListTool)
{
    try {
        runProcess(propertyListTool, {QStringLiteral("-convert"), QStringLiteral("xml1"), path}, std::nullopt, 60.0);
    } catch (const std::exception&) {
    }
}

// The whole file as text, or none when it cannot be read or is not UTF-8.
std::optional<QString> readUtf8File(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Stateless: a sequence cut off at the end counts as invalid. A leading
    // byte-order mark is kept as text so that the write-back preserves it.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString redactSensitiveText(const QString& text)
{
    // The patterns never change, so compiling them once gives the same result
    // as compiling them per call. The compiled patterns are immutable and safe
    // to share between threads.
    static const std::vector<CompiledMaskingRule> rules = compileMaskingRules(maskingRules());
    return applyMaskingRules(text, rules);
}

void sanitizeTextLikeFile(const QString& path, const QString& propertyListTool)
{
    // A link may point anywhere, including outside the folder being masked;
    // neither the tool nor the write-back may go through it.
    if (QFileInfo(path).isSymLink())
        return;
    if (isPropertyListKind(lowerSuffix(path)))
        normaliseToXml(path, propertyListTool);
    const std::optional<QString> text = readUtf8File(path);
    if (!text)
        return;
    writeTextFileAtomically(path, redactSensitiveText(*text));
}

void sanitizeDirectory(const QString& folder, const QString& propertyListTool)
{
    // Without QDir::Hidden the iterator neither lists nor enters hidden
    // entries, and without FollowSymlinks it never enters a linked folder.
    QDirIterator entries(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (!isTextLikeKind(lowerSuffix(path)))
            continue;
        try {
            sanitizeTextLikeFile(path, propertyListTool);
        } catch (const std::exception&) {
        }
    }
}

} // namespace portsmith
