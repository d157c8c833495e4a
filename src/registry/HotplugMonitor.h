#pragma once

#include <functional>
#include <memory>

namespace portsmith {

// Tells that USB devices came or went, nothing more. Lives on the thread
// whose event loop delivers its events (the main thread); the change callback
// runs there, once per batch of changes the source reports.
class HotplugMonitor {
public:
    HotplugMonitor() = default;
    HotplugMonitor(const HotplugMonitor&) = delete;
    HotplugMonitor& operator=(const HotplugMonitor&) = delete;
    virtual ~HotplugMonitor() = default;

    // Replaces the callback; none: changes are taken and dropped.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    // Begins watching. Only the first call does anything, whether or not the
    // source could be opened; a source that cannot be opened stays silent.
    void start();
    bool isStarted() const { return m_started; }

protected:
    // Registers with the source; called once.
    virtual void begin() = 0;
    // For the implementations: one batch of changes has arrived.
    void reportChange() const;

private:
    std::function<void()> m_onChange;
    bool m_started = false;
};

// Makes the monitor that goes with a registry source.
using HotplugMonitorFactory = std::function<std::unique_ptr<HotplugMonitor>()>;

// Never reports anything: for sources that do not change.
std::unique_ptr<HotplugMonitor> noHotplugMonitor();

} // namespace portsmith
