#include "support/MaskingRules.h"

namespace portsmith {

namespace {

QList<MaskingRule> buildTable()
{
    // The patterns are raw literals so that every backslash reaches ICU as
    // written.
    return {
        // Property-list value of an identifying key.
        {QStringLiteral(
             R"((?is)(<key>\s*(?:SerialNumber|Serial Number|serial_number|serial-number|BoardSerialNumber|board_serial_number|board-serial-number|SmUUID|CustomUUID|MLB|mlb|ROM|rom|SystemSerialNumber|system_serial_number|SystemUUID|system_uuid|Hardware UUID|hardware_uuid|HardwareAddress|IOPlatformUUID|IOPlatformSerialNumber|IOPlatformSystemSerialNumber|serial_number|system-id|platform-uuid|platform_UUID|provisioning_UDID|Provisioning UDID|IOPlatformSystemSerialNumber)\s*</key>\s*<(?:string|data)>).*?(</(?:string|data)>))"),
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
