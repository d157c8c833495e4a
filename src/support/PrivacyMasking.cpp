#include "support/PrivacyMasking.h"

#include "plist/PropertyListReader.h"
#include "support/FileOps.h"
#include "support/MaskingRules.h"
#include "support/ProcessRunner.h"
#include "support/PropertyListMasking.h"
#include "support/ShownText.h"
#include "support/XmlCharacterData.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringConverter>

#include <algorithm>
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

// XML text already, by its first bytes (a byte-order mark allowed): the tool
// would only rewrite it as the same list, so it is not run for it.
bool startsAsXml(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray start = file.read(8);
    if (start.startsWith("\xEF\xBB\xBF"))
        start = start.mid(3) + file.read(3);
    return start.startsWith("<?xml") || start.startsWith("<plist");
}

// Rewrites a binary property list in place as XML so the rules can see its
// values. Anything that is not a property list, or a tool that fails, leaves
// the file as it was; masking goes on with it either way.
void normaliseToXml(const QString& path, const QString& propertyListTool)
{
    if (startsAsXml(path))
        return;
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

// Shorter values would be found inside ordinary text (port numbers, names)
// and mask that instead; they identify next to nothing.
constexpr qsizetype shortestKnownValue = 4;

// What maskKnownValues looks for: each value as it is and as a report or
// listing shows it (ShownText.h), which escapes its control characters;
// longest first. Made once per text or file, not per piece of it.
QStringList searchOrder(const QStringList& knownValues)
{
    QStringList longestFirst = knownValues;
    for (const QString& value : knownValues) {
        const QString shown = shownText(value);
        if (shown != value)
            longestFirst.append(shown);
    }
    std::sort(longestFirst.begin(), longestFirst.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return longestFirst;
}

QString maskKnownValues(QString text, const QStringList& longestFirst)
{
    for (const QString& value : longestFirst) {
        if (value.size() >= shortestKnownValue)
            text.replace(value, QStringLiteral("XX-MASKED-XX"));
    }
    return text;
}

bool readsAsTheSameList(const QByteArray& left, const QByteArray& right)
{
    try {
        return readPropertyList(left) == readPropertyList(right);
    } catch (const PropertyListError&) {
        return false;
    }
}

const std::vector<CompiledMaskingRule>& compiledRules()
{
    // The patterns never change, so compiling them once gives the same result
    // as compiling them per call. The compiled patterns are immutable and safe
    // to share between threads.
    static const std::vector<CompiledMaskingRule> rules = compileMaskingRules(maskingRules());
    return rules;
}

// Known values first, whole: a rule that rewrote a part of one (its
// hardware address, its UUID) would leave the rest unmatched.
QString redacted(const QString& text, const QStringList& longestFirst)
{
    return applyMaskingRules(maskKnownValues(text, longestFirst), compiledRules());
}

// Known values are masked in keys and values only: one that is also a word
// of the markup ("version", "PUBLIC") must leave the markup whole. The rules
// work on raw lines and can cut through the markup (a value with a line break
// before a label eats its closing tag). Their result stands only where it is
// the same list as masking value by value, which keeps the file's layout;
// otherwise the list is rewritten from its masked values.
QString maskedListText(const QString& text, const QStringList& knownValues)
{
    const QStringList order = searchOrder(knownValues);
    const QString byRules = applyMaskingRules(
        withCharacterDataReplaced(text, [&](const QString& data) { return maskKnownValues(data, order); }),
        compiledRules());
    // A kext's lists repeat their keys and many values in every entry; each
    // distinct text goes through the rules once.
    QHash<QString, QString> maskedTexts;
    const std::optional<QByteArray> byValues = maskedPropertyList(text.toUtf8(), [&](const QString& value) {
        auto known = maskedTexts.constFind(value);
        if (known == maskedTexts.cend())
            known = maskedTexts.insert(value, redacted(value, order));
        return *known;
    });
    if (!byValues || readsAsTheSameList(byRules.toUtf8(), *byValues))
        return byRules;
    return QString::fromUtf8(*byValues);
}

} // namespace

void prepareMasking()
{
    compiledRules();
}

QString redactSensitiveText(const QString& text, const QStringList& knownValues)
{
    return redacted(text, searchOrder(knownValues));
}

void sanitizeTextLikeFile(const QString& path, const QString& propertyListTool, const QStringList& knownValues)
{
    // A link may point anywhere, including outside the folder being masked;
    // neither the tool nor the write-back may go through it.
    if (QFileInfo(path).isSymLink())
        return;
    const bool propertyList = isPropertyListKind(lowerSuffix(path));
    if (propertyList)
        normaliseToXml(path, propertyListTool);
    const std::optional<QString> text = readUtf8File(path);
    if (!text)
        return;
    writeWorkTextFile(path,
                      propertyList ? maskedListText(*text, knownValues) : redactSensitiveText(*text, knownValues));
}

QStringList sanitizeDirectory(const QString& folder, const QString& propertyListTool, const QStringList& knownValues)
{
    QStringList failures;
    // Without QDir::Hidden the iterator neither lists nor enters hidden
    // entries, and without FollowSymlinks it never enters a linked folder.
    QDirIterator entries(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (!isTextLikeKind(lowerSuffix(path)))
            continue;
        try {
            sanitizeTextLikeFile(path, propertyListTool, knownValues);
        } catch (const std::exception& error) {
            failures.append(QString::fromUtf8(error.what()));
        }
    }
    return failures;
}

} // namespace portsmith
