#include "support/LocalizedCompare.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <QByteArray>

#include <memory>

namespace portsmith {

namespace {

// The C and POSIX locales map to en_US_POSIX, whose tailoring sorts capitals
// before small letters at the first level; a browser's name order ignores case,
// so those fall back to the root collation.
icu::Locale collationLocale()
{
    const icu::Locale locale = icu::Locale::getDefault();
    if (QByteArray(locale.getVariant()).compare("POSIX", Qt::CaseInsensitive) == 0)
        return icu::Locale::getRoot();
    return locale;
}

std::unique_ptr<icu::Collator> makeCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(collationLocale(), status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            return nullptr;
    }
    // Secondary strength ignores case but keeps accents apart.
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return collator;
}

// ICU collators are not to be shared across threads while in use; one each.
icu::Collator* threadCollator()
{
    thread_local std::unique_ptr<icu::Collator> collator = makeCollator();
    return collator.get();
}

} // namespace

int localizedStandardCompare(const QString& left, const QString& right)
{
    icu::Collator* collator = threadCollator();
    if (!collator)
        return QString::compare(left, right, Qt::CaseInsensitive);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator->compare(reinterpret_cast<const UChar*>(left.utf16()), int32_t(left.size()),
                          reinterpret_cast<const UChar*>(right.utf16()), int32_t(right.size()), status);
    if (U_FAILURE(status))
        return QString::compare(left, right, Qt::CaseInsensitive);
    return int(result);
}

} // namespace portsmith
