#include "ui/RowFlash.h"

#include <algorithm>

namespace portsmith {

namespace {

constexpr int frameMilliseconds = 40;

} // namespace

RowFlash::RowFlash(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(frameMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &RowFlash::step);
}

void RowFlash::start(const QStringList& keys)
{
    for (const QString& key : keys)
        m_started[key].start();
    if (!m_started.isEmpty())
        m_timer.start();
    emit changed();
}

double RowFlash::strength(const QString& key) const
{
    const auto started = m_started.constFind(key);
    if (started == m_started.cend())
        return 0.0;
    return std::clamp(1.0 - double(started->elapsed()) / durationMilliseconds, 0.0, 1.0);
}

QStringList RowFlash::keys() const
{
    return m_started.keys();
}

void RowFlash::step()
{
    m_started.removeIf([](const auto& entry) { return entry.value().elapsed() >= durationMilliseconds; });
    if (m_started.isEmpty())
        m_timer.stop();
    emit changed();
}

} // namespace portsmith
