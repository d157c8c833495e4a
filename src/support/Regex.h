#pragma once

#include <QFlags>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace portsmith {

// One match: group 0 is the whole match, then every capture group.
class RegexMatch {
public:
    struct Range {
        qsizetype start = -1; // -1: the group did not take part
        qsizetype end = -1;
    };

    RegexMatch(const QString& subject, QList<Range> ranges);

    // Whole match plus every capture group (numberOfRanges).
    int rangeCount() const { return int(m_ranges.size()); }
    Range range(int index) const;
    bool participated(int index) const { return range(index).start >= 0; }
    // The text of a group; empty for a group that did not take part.
    QString captured(int index) const;

private:
    QString m_subject;
    QList<Range> m_ranges;
};

// A compiled pattern of ICU's engine, in ICU syntax. Immutable and safe to
// share between threads; every operation makes its own matcher.
class Regex {
public:
    enum Option {
        CaseInsensitive = 0x1,
        AnchorsMatchLines = 0x2, // ^ and $ at every line start and end
    };
    Q_DECLARE_FLAGS(Options, Option)

    // A pattern that does not compile gives none, with ICU's reason in *error.
    static std::optional<Regex> compile(const QString& pattern, Options options = {}, QString* error = nullptr);

    // The leftmost match in the whole text.
    std::optional<RegexMatch> firstMatch(const QString& text) const;
    // Whether the pattern matches the whole text.
    bool matchesWhole(const QString& text) const;
    // Every non-overlapping match, from the start, replaced by the template
    // with $n expanded to group n; the text between matches is kept.
    QString replaceAll(const QString& text, const QString& replacementTemplate) const;

private:
    explicit Regex(std::shared_ptr<const icu::RegexPattern> pattern);

    std::shared_ptr<const icu::RegexPattern> m_pattern;
};

} // namespace portsmith

Q_DECLARE_OPERATORS_FOR_FLAGS(portsmith::Regex::Options)
