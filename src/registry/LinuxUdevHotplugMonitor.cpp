#include "registry/LinuxUdevHotplugMonitor.h"

#include <QSocketNotifier>

#include <libudev.h>

namespace portsmith {

namespace {

struct UdevFree {
    void operator()(udev* context) const { udev_unref(context); }
};
struct UdevMonitorFree {
    void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
};

class LinuxUdevHotplugMonitor final : public HotplugMonitor {
protected:
    void begin() override
    {
        m_udev.reset(udev_new());
        if (!m_udev)
            return;
        m_monitor.reset(udev_monitor_new_from_netlink(m_udev.get(), "udev"));
        if (!m_monitor)
            return;
        if (udev_monitor_filter_add_match_subsystem_devtype(m_monitor.get(), "usb", "usb_device") < 0
            || udev_monitor_enable_receiving(m_monitor.get()) < 0)
            return;
        const int socket = udev_monitor_get_fd(m_monitor.get());
        if (socket < 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });
    }

private:
    // The socket does not block: every waiting event is taken, and one
    // report covers them all.
    void drain()
    {
        int events = 0;
        while (udev_device* device = udev_monitor_receive_device(m_monitor.get())) {
            udev_device_unref(device);
            ++events;
        }
        if (events > 0)
            reportChange();
    }

    std::unique_ptr<udev, UdevFree> m_udev;
    std::unique_ptr<udev_monitor, UdevMonitorFree> m_monitor;
    std::unique_ptr<QSocketNotifier> m_notifier; // declared last: goes before the socket it watches
};

} // namespace

std::unique_ptr<HotplugMonitor> linuxUdevHotplugMonitor()
{
    return std::make_unique<LinuxUdevHotplugMonitor>();
}

} // namespace portsmith
