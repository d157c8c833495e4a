#pragma once

#include "registry/HotplugMonitor.h"

#include <functional>
#include <memory>

namespace portsmith::test {

// A monitor whose changes the test makes: fire() reports one batch, as a
// real source does once started. `onRegister` runs when it registers, so a
// test can see what the program had done by then.
class FakeHotplugMonitor final : public HotplugMonitor {
public:
    std::function<void()> onRegister;

    int registrations() const { return m_registrations; }
    void fire() const
    {
        if (isStarted())
            reportChange();
    }

protected:
    void begin() override
    {
        ++m_registrations;
        if (onRegister)
            onRegister();
    }

private:
    int m_registrations = 0;
};

// A factory for services whose monitor the test keeps a pointer to; the
// pointer is valid while the model that made the monitor lives.
inline HotplugMonitorFactory fakeMonitorFactory(FakeHotplugMonitor*& made)
{
    return [&made] {
        auto monitor = std::make_unique<FakeHotplugMonitor>();
        made = monitor.get();
        return monitor;
    };
}

} // namespace portsmith::test
