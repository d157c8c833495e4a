#pragma once

// A umockdev testbed: a sysfs tree the program sees at /sys, and uevents that
// reach its libudev monitors as the udev daemon's would. The program must run
// with umockdev's preload (umockdev-wrapper; CTest runs these tests so) and
// sees the testbed once it exists (it sets UMOCKDEV_DIR, which children
// inherit with the preload).

#include "SysfsTree.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <umockdev.h>
#pragma pop_macro("signals")

#include <vector>

namespace portsmith::test {

class UmockdevTestbed {
public:
    UmockdevTestbed() : m_testbed(umockdev_testbed_new()) { }
    ~UmockdevTestbed() { g_object_unref(m_testbed); }
    UmockdevTestbed(const UmockdevTestbed&) = delete;
    UmockdevTestbed& operator=(const UmockdevTestbed&) = delete;

    // Whether the program runs with the preload; without it nothing here
    // reaches it. (umockdev_in_mock_environment() says no even then.)
    static bool isMocking()
    {
        return qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("libumockdev-preload"));
    }

    // The testbed's own folder that the program sees as /sys.
    QString sysFolder() const
    {
        gchar* folder = umockdev_testbed_get_sys_dir(m_testbed);
        const QString path = QString::fromUtf8(folder);
        g_free(folder);
        return path;
    }

    // An Intel xHCI controller "0000:00:14.0" named XHC by its firmware, with
    // the xhci_hcd driver and a USB 2 root hub usb1 of `ports` ports, each
    // named HSnn and numbered n by the firmware. Returns the hub's sysfs path.
    QString addController(int ports)
    {
        const QString pci = add("pci", "0000:00:14.0", {},
                                {"class", "0x0c0330", "vendor", "0x8086", "device", "0xa36d", "subsystem_vendor",
                                 "0x1043", "subsystem_device", "0x8694", "revision", "0x10"},
                                {"PCI_CLASS", "C0330", "DRIVER", "xhci_hcd"});
        SysfsTree tree(sysFolder());
        tree.driver(onDisk(pci), QStringLiteral("xhci_hcd"));
        tree.firmwareNode(onDisk(pci), "\\_SB_.PCI0.XHC_", "0x00140000");
        const QString hub = add("usb", "usb1", pci,
                                {"speed", "480", "maxchild", QByteArray::number(ports), "busnum", "1", "devnum", "1",
                                 "idVendor", "1d6b", "idProduct", "0002"},
                                {"DEVTYPE", "usb_device", "BUSNUM", "001", "DEVNUM", "001"});
        for (int port = 1; port <= ports; ++port) {
            const QString folder = SysfsTree::portFolder(onDisk(hub), 1, port);
            QDir().mkpath(folder);
            tree.firmwareNode(folder, "\\_SB_.PCI0.XHC_.RHUB.HS0" + QByteArray::number(port),
                              "0x" + QByteArray::number(port, 16));
        }
        return hub;
    }

    // A USB device on `port` of the hub, with an "add" uevent as the kernel
    // and udev would send it. Returns its sysfs path.
    QString plugIn(const QString& hub, int port, const QByteArray& product)
    {
        return add("usb", QByteArray("1-") + QByteArray::number(port), hub,
                   {"idVendor", "046d", "idProduct", "c52b", "product", product, "manufacturer", "Logitech", "devnum",
                    QByteArray::number(port + 1)},
                   {"DEVTYPE", "usb_device", "PRODUCT", "46d/c52b/1201"});
    }

    // Interface `number` of the device, as the kernel adds one for each of
    // the device's interfaces once it is configured: a "usb" device too, of
    // DEVTYPE usb_interface, with its "add" uevent. Returns its sysfs path.
    QString addInterface(const QString& device, int number)
    {
        const QByteArray name = QFileInfo(device).fileName().toUtf8() + ":1." + QByteArray::number(number);
        return add("usb", name, device,
                   {"bInterfaceNumber", QByteArray::number(number).rightJustified(2, '0'), "bInterfaceClass", "03",
                    "bInterfaceSubClass", "01", "bInterfaceProtocol", "02"},
                   {"DEVTYPE", "usb_interface", "INTERFACE", "3/1/2", "PRODUCT", "46d/c52b/1201"});
    }

    // The device goes, with its "remove" uevent.
    void unplug(const QString& device)
    {
        const QByteArray path = device.toUtf8();
        umockdev_testbed_uevent(m_testbed, path.constData(), "remove");
        umockdev_testbed_remove_device(m_testbed, path.constData());
    }

    void uevent(const QString& device, const char* action)
    {
        umockdev_testbed_uevent(m_testbed, device.toUtf8().constData(), action);
    }

    // A "/sys/..." path as the file it is in the testbed.
    QString onDisk(const QString& sysPath) const { return sysFolder() + sysPath.mid(4); }

private:
    // Adds a device ("add" uevent included) and returns its "/sys/..." path.
    QString add(const char* subsystem, const QByteArray& name, const QString& parent,
                const QList<QByteArray>& attributes, const QList<QByteArray>& properties)
    {
        std::vector<gchar*> attributeList;
        for (const QByteArray& item : attributes)
            attributeList.push_back(const_cast<gchar*>(item.constData()));
        attributeList.push_back(nullptr);
        std::vector<gchar*> propertyList;
        for (const QByteArray& item : properties)
            propertyList.push_back(const_cast<gchar*>(item.constData()));
        propertyList.push_back(nullptr);
        const QByteArray parentPath = parent.toUtf8();
        gchar* path = umockdev_testbed_add_devicev(m_testbed, subsystem, name.constData(),
                                                   parent.isEmpty() ? nullptr : parentPath.constData(),
                                                   attributeList.data(), propertyList.data());
        const QString made = QString::fromUtf8(path);
        g_free(path);
        return made;
    }

    UMockdevTestbed* m_testbed;
};

} // namespace portsmith::test
