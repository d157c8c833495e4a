#include "app/IDsUpdateRun.h"

#include "app/CollectorModel.h"
#include "app/EditingScanRun.h"
#include "app/ModelLink.h"
#include "ids/IDsUpdater.h"
#include "model/CollectorError.h"

#include <QStringList>

#include <exception>

namespace portsmith {

namespace {

struct UpdateOutcome {
    QStringList resultLines;
    bool allUpdated = true;
};

UpdateOutcome updateEach(const IDsUpdater& updater)
{
    UpdateOutcome outcome;
    for (const IDsDatabaseSource& source : updater.sources()) {
        try {
            updater.update(source);
            outcome.resultLines.append(source.named + QStringLiteral(" updated"));
        } catch (const std::exception& error) {
            outcome.resultLines.append(source.named + QStringLiteral(" update failed: ") + errorDescription(error));
            outcome.allUpdated = false;
        }
    }
    updater.reloadNames();
    return outcome;
}

UpdateOutcome updateWith(const std::shared_ptr<const IDsUpdater>& updater)
{
    if (!updater)
        return {{QStringLiteral("ID databases cannot be updated: no download source is set up")}, false};
    return updateEach(*updater);
}

} // namespace

QString idsUpdateFailureAdvice()
{
    // True of every failure: a download is checked before it replaces the copy it updates.
    return QStringLiteral("Where an update failed, the names already on this computer are kept. Check the network "
                          "connection, then try again.");
}

void performIDsDatabaseUpdate(const ModelLink& model, const CollectorServices& services)
{
    model.call([](CollectorModel& m) { m.append(QStringLiteral("Updating pci.ids and usb.ids...")); });
    const UpdateOutcome outcome = updateWith(services.idsUpdater);
    const QString resultLine = outcome.resultLines.join(QStringLiteral(" | "));
    model.call([&](CollectorModel& m) { m.append(resultLine); });
    runUSBScanForEditing(model, services.scanner(), silentRefreshScan);
    model.call([&](CollectorModel& m) { m.finishIDsUpdate(resultLine, outcome.allUpdated); });
}

} // namespace portsmith
