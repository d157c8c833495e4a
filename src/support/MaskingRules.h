#pragma once

#include "support/Regex.h"

#include <QList>
#include <QString>

#include <vector>

namespace portsmith {

// One masking step: every match of `pattern` (ICU syntax) is replaced by
// `replacementTemplate`, where $1 and $2 stand for capture groups 1 and 2.
struct MaskingRule {
    QString pattern;
    QString replacementTemplate;
};

// The fixed table, in the order the rules must run: later rules see the
// output of earlier ones, so the order is part of the result.
const QList<MaskingRule>& maskingRules();

// The keys whose property-list value the first rule masks, compared as that
// rule does: surrounding white space ignored, in any case.
bool isIdentifyingKey(QStringView key);

// The item names whose "_value" the second rule masks, compared the same way.
bool isIdentifyingItemName(QStringView name);

struct CompiledMaskingRule {
    Regex pattern;
    QString replacementTemplate;
};

// Compiles each rule case-insensitive with ^ and $ at every line. A rule that
// does not compile is left out, so the others still apply.
std::vector<CompiledMaskingRule> compileMaskingRules(const QList<MaskingRule>& rules);

// Runs the rules one after the other, each over the whole output of the last.
QString applyMaskingRules(const QString& text, const std::vector<CompiledMaskingRule>& rules);

} // namespace portsmith
