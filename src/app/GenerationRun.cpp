#include "app/GenerationRun.h"

#include "app/CollectorModel.h"
#include "app/EditingScanRun.h"
#include "app/ModelLink.h"
#include "kext/KextGenerator.h"
#include "model/CollectorError.h"
#include "selection/PortSelection.h"
#include "support/FileOps.h"
#include "support/PrivacyMasking.h"
#include "support/ProcessRunner.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace portsmith {

namespace {

constexpr double archiverTimeLimitSeconds = 60.0;

void log(const ModelLink& model, const QString& line)
{
    model.call([&](CollectorModel& m) { m.append(line); });
}

int portCount(const QList<USBControllerMap>& controllers)
{
    int count = 0;
    for (const USBControllerMap& controller : controllers)
        count += controller.ports.size();
    return count;
}

void recreateWorkFolder(const ModelLink& model, const GenerationLocations& at)
{
    removeItem(at.workFolder);
    createFolder(at.workFolder);
    log(model, QStringLiteral("Temporary folder created: ") + at.workFolder);
}

void rescanIfNothingListed(const ModelLink& model, const CollectorServices& services)
{
    const bool nothingListed = model.call([](CollectorModel& m) {
        if (!m.scannedControllers().isEmpty())
            return false;
        m.append(QStringLiteral("No USB port list was loaded. Running Reset Ports before generation..."));
        return true;
    });
    // Without a registry the run would pack the report of an empty result and
    // call that success.
    if (nothingListed && !runUSBScanForEditing(model, services.scanner(), fullResetScan))
        throw CollectorError::operationFailed(
            QStringLiteral("No USB registry could be read, so Portwright.kext was not generated; the error above "
                           "says why."));
}

QList<USBControllerMap> selectedControllers(const ModelLink& model)
{
    return model.call([](CollectorModel& m) {
        QList<USBControllerMap> controllers =
            controllersForGeneration(m.scannedControllers(), m.selectedPortIDs(), m.connectorOverrides());
        m.append(QStringLiteral("Generating Portwright.kext with %1 enabled port(s)...").arg(portCount(controllers)));
        return controllers;
    });
}

// Only an earlier ZIP is replaced: a folder of that name may hold the user's
// files and is not ours to delete.
void removeEarlierZip(const QString& zip)
{
    const QFileInfo earlier(zip);
    if (earlier.isDir() && !earlier.isSymLink())
        throw PlatformError(
            QStringLiteral("%1 is a folder, not an earlier ZIP; move or rename it and generate again.").arg(zip));
    removeItem(zip);
}

void packZip(const ModelLink& model, const CollectorServices& services, const GenerationLocations& at)
{
    removeEarlierZip(at.zip);
    log(model, QStringLiteral("Creating ZIP on Desktop..."));
    runProcess(services.tools.archiver,
               {QStringLiteral("-c"), QStringLiteral("-k"), QStringLiteral("--sequesterRsrc"),
                QStringLiteral("--keepParent"), at.workFolder, at.zip},
               at.desktop, archiverTimeLimitSeconds);
    // A zero exit status alone would report success for an archiver that
    // wrote nothing; the ZIP itself is what the user is promised.
    if (!QFileInfo(at.zip).isFile())
        throw CollectorError::operationFailed(QStringLiteral("The archiver %1 reported success but wrote no ZIP at %2.")
                                                  .arg(services.tools.archiver, at.zip));
    log(model, QStringLiteral("ZIP created successfully: ") + at.zip);
}

void removeWorkFolderQuietly(const ModelLink& model, const GenerationLocations& at)
{
    try {
        removeItem(at.workFolder);
    } catch (const std::exception&) {
        return; // the ZIP is made; a leftover folder is not worth failing the run for
    }
    log(model, QStringLiteral("Temporary Desktop folder removed after ZIP creation."));
}

void generate(const ModelLink& model, const CollectorServices& services, const QString& targetModel,
              const GenerationLocations& at)
{
    log(model, QStringLiteral("----------------------------------------"));
    log(model, QStringLiteral("Starting Portwright.kext generation."));
    recreateWorkFolder(model, at);
    rescanIfNothingListed(model, services);
    const QList<USBControllerMap> controllers = selectedControllers(model);
    const std::optional<QString> portMapModel =
        generatePortwrightKext(at.workFolder, controllers, services.tools, targetModel, services.recordedModel);
    if (portMapModel)
        model.call([&](CollectorModel& m) { m.notePortMapModel(*portMapModel); });
    log(model, QStringLiteral("Portwright.kext step completed."));
    sanitizeDirectory(at.workFolder, services.tools.propertyListTool);
    writeCollectorLog(model, at.logFile);
    packZip(model, services, at);
    removeWorkFolderQuietly(model, at);
    model.call([&](CollectorModel& m) { m.finishCollection(at.zip); });
}

} // namespace

GenerationLocations GenerationLocations::on(const QString& desktop)
{
    const QDir folder(desktop);
    GenerationLocations at;
    at.desktop = desktop;
    at.workFolder = folder.filePath(QStringLiteral("Portsmith_Work"));
    at.zip = folder.filePath(CollectorModel::zipName());
    at.logFile = QDir(at.workFolder).filePath(QStringLiteral("Portsmith-log.txt"));
    return at;
}

void runCollection(const ModelLink& model, const CollectorServices& services, const QString& targetModel)
{
    try {
        try {
            generate(model, services, targetModel, GenerationLocations::on(CollectorModel::desktopURL()));
        } catch (const std::exception& error) {
            const QString description = errorDescription(error);
            model.call([&](CollectorModel& m) { m.failCollection(description); });
        }
    } catch (const ModelGone&) {
        // Nobody is left to tell; what was written stays on the Desktop.
    }
}

void writeCollectorLog(const ModelLink& model, const QString& location)
{
    const QString logText = model.call([](CollectorModel& m) { return m.logText(); });
    writeTextFileAtomically(location, redactSensitiveText(logText));
}

} // namespace portsmith
