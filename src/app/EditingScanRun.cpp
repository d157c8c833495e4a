/*
 * Runs one scan on the calling thread and hands its result to the model through ModelLink calls. A
 * registry failure is turned into a value first, so the flags can decide between keeping the old
 * list and publishing an empty one. Both ways end in finishEditingScan(), and the result tells the
 * caller whether the registry was read.
 */
#include "app/EditingScanRun.h"

#include "app/CollectorModel.h"
#include "app/ModelLink.h"
#include "model/CollectorError.h"
#include "selection/EditingScan.h"

#include <exception>
#include <optional>

namespace portsmith {

namespace {

struct ScanOutcome {
    USBScanOutput scanned;
    std::optional<QString> failure; // why the registry could not be read
};

// Catches only what the scan itself throws; the model calls stay outside, so ModelGone still
// reaches the caller.
ScanOutcome scanOrFailure(const USBTreeScanner& scanner)
{
    try {
        return {scanner.scanWithSerialNumbers(), std::nullopt};
    } catch (const std::exception& error) {
        return {{}, errorDescription(error)};
    }
}

} // namespace

bool runUSBScanForEditing(const ModelLink& model, const USBTreeScanner& scanner, EditingScanFlags flags)
{
    if (!flags.silent)
        model.call(
            [](CollectorModel& m) { m.append(QStringLiteral("Scanning USB controllers and ports for editing...")); });
    const ScanOutcome outcome = scanOrFailure(scanner);
    // A quiet refresh that cannot read the registry keeps what is listed and
    // says nothing: the next scan the user asks for names the failure.
    if (outcome.failure && flags.silent) {
        // Keeping the list and finishing share one call, so no other work on the model's thread
        // sees the one without the other.
        model.call([&](CollectorModel& m) {
            m.keepListAfterFailedScan(*outcome.failure);
            m.finishEditingScan();
        });
        return false;
    }
    if (outcome.failure)
        model.call([&](CollectorModel& m) { m.append(QStringLiteral("ERROR: ") + *outcome.failure); });
    if (!flags.silent && !outcome.scanned.nameProblems.isEmpty())
        model.call([&](CollectorModel& m) {
            for (const QString& problem : outcome.scanned.nameProblems)
                m.append(problem);
        });
    // After a logged failure the scan output is empty, so the same path publishes an empty list
    // with the reason beside it.
    EditingScan scan = prepareScanForEditing(outcome.scanned.controllers);
    scan.serialNumbers = outcome.scanned.serialNumbers;
    model.call([&](CollectorModel& m) { m.publishEditingScan(scan, flags, outcome.failure.value_or(QString())); });
    // Built before the call, to keep that work off the model's thread.
    const QString summary = flags.silent ? QString() : editingScanSummary(scan);
    model.call([&](CollectorModel& m) {
        if (!flags.silent)
            m.append(summary);
        m.finishEditingScan();
    });
    return !outcome.failure;
}

} // namespace portsmith
