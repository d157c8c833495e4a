#pragma once

#include <QString>

namespace portsmith {

// What the window shows in its banner about the last thing that happened: a
// run that failed or completed, an ID update, a scan that could not read the
// registry, a ZIP that could not be shown, what a port map matched. Kind
// None: nothing to show.
struct OutcomeNotice {
    enum class Kind { None, Information, Warning, Error };
    Kind kind = Kind::None;
    QString message; // one or more lines, shown as they are

    static OutcomeNotice error(const QString& message) { return {Kind::Error, message}; }
    static OutcomeNotice warning(const QString& message) { return {Kind::Warning, message}; }
    static OutcomeNotice information(const QString& message) { return {Kind::Information, message}; }

    bool operator==(const OutcomeNotice&) const = default;
};

} // namespace portsmith
