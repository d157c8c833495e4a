#include "support/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace portsmith {

namespace {

icu::UnicodeString toUnicode(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromUnicode(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

uint32_t icuFlags(Regex::Options options)
{
    uint32_t flags = 0;
    if (options.testFlag(Regex::CaseInsensitive))
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options.testFlag(Regex::AnchorsMatchLines))
        flags |= UREGEX_MULTILINE;
    return flags;
}

} // namespace

RegexMatch::RegexMatch(const QString& subject, QList<Range> ranges)
    : m_subject(subject), m_ranges(std::move(ranges)) { }

RegexMatch::Range RegexMatch::range(int index) const
{
    if (index < 0 || index >= m_ranges.size())
        return {};
    return m_ranges.at(index);
}

QString RegexMatch::captured(int index) const
{
    const Range r = range(index);
    if (r.start < 0)
        return {};
    return m_subject.mid(r.start, r.end - r.start);
}

Regex::Regex(std::shared_ptr<const icu::RegexPattern> pattern) : m_pattern(std::move(pattern)) { }

std::optional<Regex> Regex::compile(const QString& pattern, Options options, QString* error)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(toUnicode(pattern), icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled) {
        if (error) {
            *error =
                QStringLiteral("%1 at offset %2").arg(QString::fromLatin1(u_errorName(status))).arg(parseError.offset);
        }
        return std::nullopt;
    }
    return Regex(std::shared_ptr<const icu::RegexPattern>(std::move(compiled)));
}

std::optional<RegexMatch> Regex::firstMatch(const QString& text) const
{
    const icu::UnicodeString subject = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(subject, status));
    if (U_FAILURE(status) || !matcher || !matcher->find(status) || U_FAILURE(status))
        return std::nullopt;
    QList<RegexMatch::Range> ranges;
    const int32_t groups = matcher->groupCount();
    for (int32_t group = 0; group <= groups; ++group) {
        const int32_t start = matcher->start(group, status);
        const int32_t end = matcher->end(group, status);
        if (U_FAILURE(status))
            return std::nullopt;
        ranges.append({start, end});
    }
    return RegexMatch(text, std::move(ranges));
}

bool Regex::matchesWhole(const QString& text) const
{
    const icu::UnicodeString subject = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(subject, status));
    if (U_FAILURE(status) || !matcher)
        return false;
    const bool whole = matcher->matches(status);
    return U_SUCCESS(status) && whole;
}

QString Regex::replaceAll(const QString& text, const QString& replacementTemplate) const
{
    const icu::UnicodeString subject = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(subject, status));
    if (U_FAILURE(status) || !matcher)
        return text;
    const icu::UnicodeString replaced = matcher->replaceAll(toUnicode(replacementTemplate), status);
    if (U_FAILURE(status))
        return text;
    return fromUnicode(replaced);
}

} // namespace portsmith
