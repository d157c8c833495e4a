#include "registry/HotplugMonitor.h"

namespace portsmith {

namespace {

class NoHotplugMonitor final : public HotplugMonitor {
protected:
    void begin() override { }
};

} // namespace

void HotplugMonitor::start()
{
    if (m_started)
        return;
    m_started = true;
    begin();
}

void HotplugMonitor::reportChange() const
{
    // A copy: the callback may replace itself.
    if (const std::function<void()> onChange = m_onChange)
        onChange();
}

std::unique_ptr<HotplugMonitor> noHotplugMonitor()
{
    return std::make_unique<NoHotplugMonitor>();
}

} // namespace portsmith
