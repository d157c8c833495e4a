#include "support/MaskingRules.h"

#include <QStringList>

#include <algorithm>

namespace portsmith {

namespace {

const QStringList& identifyingKeys()
{
    static const QStringList keys{
        "SerialNumber",
        "Serial Number",
        "serial_number",
        "serial-number",
        "BoardSerialNumber",
        "board_serial_number",
        "board-serial-number",
        "SmUUID",
        "CustomUUID",
        "MLB",
        "mlb",
        "ROM",
        "rom",
        "SystemSerialNumber",
        "system_serial_number",
        "SystemUUID",
        "system_uuid",
        "Hardware UUID",
        "hardware_uuid",
        "HardwareAddress",
        "IOPlatformUUID",
        "IOPlatformSerialNumber",
        "IOPlatformSystemSerialNumber",
        "serial_number",
        "system-id",
        "platform-uuid",
        "platform_UUID",
        "provisioning_UDID",
        "Provisioning UDID",
        "IOPlatformSystemSerialNumber",
    };
    return keys;
}

QList<MaskingRule> buildTable()
{
    // The patterns are raw literals so that every backslash reaches ICU as
    // written.
    return {
        // Property-list value of an identifying key.
        {QStringLiteral(R"((?is)(<key>\s*(?:%1)\s*</key>\s*<(?:string|data)>).*?(</(?:string|data)>))")
             .arg(identifyingKeys().join(QLatin1Char('|'))),
         QStringLiteral("$1XX-MASKED-XX$2")},
        // System-report item whose name is an identifier.
        {QStringLiteral(
             R"((?is)(<key>\s*(?:_items|_properties)\s*</key>\s*<array>.*?<dict>.*?<key>\s*_name\s*</key>\s*<string>\s*(?:Serial Number \(system\)|Hardware UUID|Provisioning UDID)\s*</string>.*?<key>\s*_value\s*</key>\s*<string>).*?(</string>))"),
         QStringLiteral("$1XX-MASKED-XX$2")},
        // Text line that starts with an identifying label.
        {QStringLiteral(
             R"((?im)^([ \t]*(?:Serial Number(?: \(system\))?|SerialNumber|serial_number|Hardware UUID|hardware_uuid|Provisioning UDID|provisioning_UDID|System UUID|SystemSerialNumber|SystemUUID|BoardSerialNumber|SmUUID|MLB|ROM|IOPlatformSerialNumber|IOPlatformUUID|IOPlatformSystemSerialNumber|platform_UUID)[ \t:=]+)[^\n]*$)"),
         QStringLiteral("$1XX-MASKED-XX")},
        // Any UUID.
        {QStringLiteral(R"((?i)\b[A-F0-9]{8}-[A-F0-9]{4}-[A-F0-9]{4}-[A-F0-9]{4}-[A-F0-9]{12}\b)"),
         QStringLiteral("XX-MASKED-UUID")},
        // Hardware address with colons.
        {QStringLiteral(R"((?i)\b[0-9A-F]{2}(:[0-9A-F]{2}){5}\b)"), QStringLiteral("XX:XX:XX:XX:XX:XX")},
        // Hardware address with hyphens; the mask always uses colons.
        {QStringLiteral(R"((?i)\b[0-9A-F]{2}(-[0-9A-F]{2}){5}\b)"), QStringLiteral("XX:XX:XX:XX:XX:XX")},
        // Text line that starts with a platform key, anything before the separator.
        {QStringLiteral(
             R"((?im)^([ \t]*(?:IOPlatformSerialNumber|serial-number|board-serial-number|serial_number|mlb|ROM|platform_UUID)[^\n:=]*[ \t:=]+).*$)"),
         QStringLiteral("$1XX-MASKED-XX")},
        // System serial number in running text.
        {QStringLiteral(R"((?i)(Serial Number \(system\):\s*)[A-Z0-9]+)"), QStringLiteral("$1XX-MASKED-XX")},
        // Hardware UUID in running text.
        {QStringLiteral(R"((?i)(Hardware UUID:\s*)[A-F0-9-]+)"), QStringLiteral("$1XX-MASKED-UUID")},
        // Provisioning UDID in running text.
        {QStringLiteral(R"((?i)(Provisioning UDID:\s*)[A-F0-9-]+)"), QStringLiteral("$1XX-MASKED-UUID")},
    };
}

} // namespace

bool isIdentifyingKey(QStringView key)
{
    const QStringView trimmed = key.trimmed();
    return std::any_of(identifyingKeys().cbegin(), identifyingKeys().cend(),
                       [&](const QString& known) { return trimmed.compare(known, Qt::CaseInsensitive) == 0; });
}

bool isIdentifyingItemName(QStringView name)
{
    const QStringView trimmed = name.trimmed();
    for (QLatin1String known : {QLatin1String("Serial Number (system)"), QLatin1String("Hardware UUID"),
                                QLatin1String("Provisioning UDID")}) {
        if (trimmed.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

const QList<MaskingRule>& maskingRules()
{
    static const QList<MaskingRule> table = buildTable();
    return table;
}

std::vector<CompiledMaskingRule> compileMaskingRules(const QList<MaskingRule>& rules)
{
    std::vector<CompiledMaskingRule> compiled;
    compiled.reserve(size_t(rules.size()));
    for (const MaskingRule& rule : rules) {
        auto pattern = Regex::compile(rule.pattern, Regex::CaseInsensitive | Regex::AnchorsMatchLines);
        if (pattern)
            compiled.push_back({std::move(*pattern), rule.replacementTemplate});
    }
    return compiled;
}

QString applyMaskingRules(const QString& text, const std::vector<CompiledMaskingRule>& rules)
{
    QString result = text;
    for (const CompiledMaskingRule& rule : rules)
        result = rule.pattern.replaceAll(result, rule.replacementTemplate);
    return result;
}

} // namespace portsmith
