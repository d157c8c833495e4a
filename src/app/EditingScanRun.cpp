#include "app/EditingScanRun.h"

#include "app/CollectorModel.h"
#include "app/ModelLink.h"
#include "selection/EditingScan.h"

#include <exception>

namespace portsmith {

namespace {

USBScanOutput scanOrNothing(const USBTreeScanner& scanner)
{
    try {
        return scanner.scanWithSerialNumbers();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

void runUSBScanForEditing(const ModelLink& model, const USBTreeScanner& scanner, EditingScanFlags flags)
{
    if (!flags.silent)
        model.call(
            [](CollectorModel& m) { m.append(QStringLiteral("Scanning USB controllers and ports for editing...")); });
    const USBScanOutput scanned = scanOrNothing(scanner);
    EditingScan scan = prepareScanForEditing(scanned.controllers);
    scan.serialNumbers = scanned.serialNumbers;
    model.call([&](CollectorModel& m) { m.publishEditingScan(scan, flags); });
    const QString summary = flags.silent ? QString() : editingScanSummary(scan);
    model.call([&](CollectorModel& m) {
        if (!flags.silent)
            m.append(summary);
        m.finishEditingScan();
    });
}

} // namespace portsmith
