#pragma once

// Clock helpers shared by the benchmark programs.

#include <QElapsedTimer>

#include <algorithm>
#include <type_traits>

namespace portsmith::bench {

inline double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The best of several runs, in milliseconds. What a run returns is released
// after its clock has stopped, so freeing it is not timed.
template <typename Work>
double bestOf(int runs, Work work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
            work();
            best = std::min(best, milliseconds(timer));
        } else {
            const auto kept = work();
            best = std::min(best, milliseconds(timer));
        }
    }
    return best;
}

} // namespace portsmith::bench
