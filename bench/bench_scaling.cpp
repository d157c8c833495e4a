// How two loads grow with their size; both should grow in step with it.
//
//   portsmith_bench_scaling            dictionary keys and controller ports at four sizes each
//
// A dictionary of N ordinary 8-hex-digit keys built and looked up in full,
// and a controller whose "ports" dictionary holds N ports over N registry
// nodes below it (every port without a connector, so each is inferred).
// Figures go to standard output; nothing here judges them.

#include "BenchTiming.h"
#include "ids/DeviceNameSource.h"
#include "plist/PropertyValue.h"
#include "scan/PortDiscovery.h"
#include "scan/RegistrySnapshot.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace portsmith;
using namespace portsmith::bench;

namespace {

void dictionaryKeys(int count)
{
    std::vector<PropertyDictionaryEntry> entries;
    entries.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        entries.push_back(
            {QStringLiteral("%1").arg(quint32(i) * 2654435761u, 8, 16, QLatin1Char('0')), PropertyValue::integer(i)});
    qsizetype found = 0;
    const double ms = bestOf(3, [&] {
        found = 0;
        const PropertyDictionary dictionary{std::vector<PropertyDictionaryEntry>(entries)};
        for (const PropertyDictionaryEntry& entry : entries)
            found += dictionary.contains(entry.key) ? 1 : 0;
    });
    std::printf("dictionary %7d keys: build and look up every key %9.1f ms (%.3f us per key) -> %lld found\n", count,
                ms, ms * 1000.0 / count, qlonglong(found));
}

// Five base-36 digits after "HS": a port name for every count asked here.
QString portName(int number)
{
    return QStringLiteral("HS") + QString::number(number + 36 * 36 * 36 * 36, 36).toUpper().right(5);
}

void controllerPorts(int count)
{
    std::vector<PropertyDictionaryEntry> ports;
    for (int i = 0; i < count; ++i)
        ports.push_back(
            {portName(i),
             PropertyValue::dictionary(PropertyDictionary({{QStringLiteral("port"), PropertyValue::integer(i + 1)}}))});
    RegistrySnapshot snapshot;
    NativeUSBNode& service =
        snapshot.addNode(PropertyDictionary({{QStringLiteral("IOName"), PropertyValue::text(QStringLiteral("XHC"))},
                                             {QStringLiteral("ports"),
                                              PropertyValue::dictionary(PropertyDictionary(std::move(ports)))}}),
                         QStringLiteral("AppleUSBXHCIPCI"), nullptr);
    NativeUSBNode* parent = &service;
    for (int i = 0; i < count; ++i) {
        // Half in a chain, half side by side: deep and wide subtrees both.
        NativeUSBNode& node = snapshot.addNode(
            PropertyDictionary({{QStringLiteral("IOName"), PropertyValue::text(QStringLiteral("IOService"))}}),
            QStringLiteral("IOService"), parent);
        if (i % 2 == 0)
            parent = &node;
    }
    const std::shared_ptr<const DeviceNameSource> names = noDeviceNames();
    qsizetype found = 0;
    const double ms = bestOf(3, [&] { found = scanPorts(service, *names).size(); });
    std::printf("controller %7d dictionary ports over %7d nodes: scan %9.1f ms (%.3f us per port) -> %lld ports\n",
                count, count, ms, ms * 1000.0 / count, qlonglong(found));
}

} // namespace

int main()
{
    for (int count : {12500, 25000, 50000, 100000})
        dictionaryKeys(count);
    for (int count : {1250, 2500, 5000, 10000})
        controllerPorts(count);
    return 0;
}
