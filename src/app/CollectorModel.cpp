#include "app/CollectorModel.h"

#include "app/ActivityLogLine.h"
#include "app/DesktopFolder.h"
#include "app/FieldStore.h"
#include "app/GenerationRun.h"
#include "app/IDsUpdateRun.h"
#include "app/ModelLink.h"
#include "kext/TargetModel.h"
#include "map/PortMapCapture.h"
#include "selection/PortCompanions.h"

#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace portsmith {

using fields::store;

namespace {

// The ports listed before and now whose attached device is another, or gone.
QStringList portsWhoseDeviceChanged(const PortMapState& before, const QList<USBControllerMap>& now,
                                    const QList<QStringList>& nowIDs)
{
    const QList<QStringList> beforeIDs = portIDsOf(before);
    QHash<QString, QString> devices;
    for (qsizetype c = 0; c < before.controllers.size(); ++c) {
        for (qsizetype p = 0; p < before.controllers.at(c).ports.size(); ++p)
            devices.insert(beforeIDs.at(c).at(p), before.controllers.at(c).ports.at(p).activeDevice);
    }
    QStringList changed;
    for (qsizetype c = 0; c < now.size(); ++c) {
        for (qsizetype p = 0; p < now.at(c).ports.size(); ++p) {
            const QString& id = nowIDs.at(c).at(p);
            const auto device = devices.constFind(id);
            if (device != devices.cend() && *device != now.at(c).ports.at(p).activeDevice && !changed.contains(id))
                changed.append(id);
        }
    }
    return changed;
}

} // namespace

CollectorModel::CollectorModel(CollectorServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_link(std::make_shared<ModelLink>(this)),
      m_mapSource(portMapSource(m_services.source)),
      m_usbMonitor(m_services.hotplugMonitor ? m_services.hotplugMonitor() : noHotplugMonitor())
{
    if (!m_usbMonitor)
        m_usbMonitor = noHotplugMonitor();
    m_hotplugRefreshTimer.setSingleShot(true);
    m_hotplugRefreshTimer.setInterval(hotplugRefreshDelayMilliseconds);
    // Never early: the delay is what lets a burst settle.
    m_hotplugRefreshTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_hotplugRefreshTimer, &QTimer::timeout, this, &CollectorModel::runDueHotplugRefresh);
}

CollectorModel::~CollectorModel()
{
    m_link->detach();
}

void CollectorModel::prepareInitialChecks()
{
    append(QStringLiteral("App started."));
    append(QStringLiteral("Target Desktop: ") + desktopURL());
    append(QStringLiteral("Mode: standalone Portwright.kext generation only."));
    append(QStringLiteral("No ACPI, audio, video, power or system dumps are collected by this app."));
}

void CollectorModel::append(const QString& line)
{
    assertOnOwnThread();
    const QTime now = m_services.clock ? m_services.clock() : QTime::currentTime();
    m_logText += activityLogLine(now, line);
    notify(LogText);
}

QString CollectorModel::desktopURL()
{
    return currentDesktopFolder();
}

void CollectorModel::scanUSBPorts()
{
    requestGuardedScan(fullResetScan);
}

void CollectorModel::refreshActiveUSBDevices()
{
    requestGuardedScan(silentRefreshScan);
}

void CollectorModel::startUSBHotplugMonitoring()
{
    assertOnOwnThread();
    m_usbMonitor->setOnChange([model = QPointer<CollectorModel>(this)] {
        if (model)
            model->scheduleUSBHotplugRefresh();
    });
    m_usbMonitor->start();
}

void CollectorModel::scheduleUSBHotplugRefresh()
{
    assertOnOwnThread();
    m_hotplugRefreshTimer.start(); // restarts a pending one
}

// A plain guarded request would be dropped by a busy model, and a device
// plugged in meanwhile would stay unticked until the next event.
void CollectorModel::runDueHotplugRefresh()
{
    if (m_isRunning || m_isScanningUSB) {
        m_hotplugRefreshPending = true;
        return;
    }
    refreshActiveUSBDevices();
}

void CollectorModel::runPendingHotplugRefresh()
{
    if (!m_hotplugRefreshPending || m_isRunning || m_isScanningUSB)
        return;
    m_hotplugRefreshPending = false;
    refreshActiveUSBDevices();
}

void CollectorModel::requestGuardedScan(EditingScanFlags flags)
{
    assertOnOwnThread();
    if (m_isRunning || m_isScanningUSB)
        return;
    m_isScanningUSB = true;
    // A scan the user asked for starts afresh; a quiet refresh leaves the
    // banner to be read.
    notify(IsScanningUSB | (flags.silent ? 0u : storeOutcome({})));
    QThreadPool::globalInstance()->start([link = m_link, scanner = m_services.scanner(), flags] {
        try {
            runUSBScanForEditing(*link, scanner, flags);
        } catch (const ModelGone&) {
            // The model went away; nobody is left to show the result.
        }
    });
}

bool CollectorModel::isPortSelected(const USBControllerMap& controller, const USBPortMap& port) const
{
    return m_selectedPortIDs.contains(usbPortStableID(controller, port));
}

void CollectorModel::setPortSelected(const USBControllerMap& controller, const USBPortMap& port, bool selected)
{
    assertOnOwnThread();
    const int before = selectedPortCount(controller);
    PortIDSet selection = m_selectedPortIDs;
    for (const USBPortMap* half : portsTickedAs(controller, port)) {
        if (selected)
            selection.insert(usbPortStableID(controller, *half));
        else
            selection.remove(usbPortStableID(controller, *half));
    }
    unsigned changed = storeSelection(selection);
    if (shouldWarnAboutSystemPortLimit(controller))
        changed |= storeWarningIf(crossedPortLimit(before, selectedPortCount(controller)));
    notify(changed);
}

void CollectorModel::selectAllPorts()
{
    assertOnOwnThread();
    const PortCounts previous = selectedPortCounts(m_scannedControllers, m_selectedPortIDs);
    unsigned changed = storeSelection(allPortIDs(m_scannedControllers));
    changed |= storeWarningIf(anyControllerReachedPortLimit(previous, m_scannedControllers, m_selectedPortIDs));
    notify(changed);
}

void CollectorModel::deselectAllPorts()
{
    assertOnOwnThread();
    notify(storeSelection({}));
}

void CollectorModel::setConnectorOverride(const USBControllerMap& controller, const USBPortMap& port, qint64 connector)
{
    assertOnOwnThread();
    ConnectorOverrides overrides = m_connectorOverrides;
    for (const USBPortMap* half : portsTickedAs(controller, port))
        overrides.insert(usbPortStableID(controller, *half), connector);
    notify(store(m_connectorOverrides, overrides) ? ConnectorOverridesField : 0u);
}

void CollectorModel::setTickCompanionsTogether(bool together)
{
    assertOnOwnThread();
    notify(store(m_tickCompanionsTogether, together) ? TickCompanionsTogether : 0u);
}

// The port, and its companion when the halves go together.
QList<const USBPortMap*> CollectorModel::portsTickedAs(const USBControllerMap& controller, const USBPortMap& port) const
{
    QList<const USBPortMap*> halves{&port};
    if (const USBPortMap* companion = m_tickCompanionsTogether ? companionPort(controller, port) : nullptr)
        halves.append(companion);
    return halves;
}

qint64 CollectorModel::effectiveConnector(const USBControllerMap& controller, const USBPortMap& port) const
{
    return portsmith::effectiveConnector(controller, port, m_connectorOverrides);
}

int CollectorModel::selectedPortCount(const USBControllerMap& controller) const
{
    return portsmith::selectedPortCount(controller, m_selectedPortIDs);
}

int CollectorModel::totalPortCount() const
{
    return portsmith::totalPortCount(m_scannedControllers);
}

void CollectorModel::dismissPortLimitWarning()
{
    assertOnOwnThread();
    notify(store(m_showPortLimitWarning, false) ? ShowPortLimitWarning : 0u);
}

void CollectorModel::startCollection()
{
    assertOnOwnThread();
    if (m_isRunning)
        return;
    unsigned changed = store(m_isRunning, true) ? IsRunning : 0u;
    changed |= store(m_lastZipURL, QString()) ? LastZipURL : 0u;
    changed |= store(m_lastPortMapModel, QString()) ? LastPortMapModel : 0u;
    changed |= store(m_lastRunFailed, false) ? LastRunFailed : 0u;
    changed |= storeOutcome({});
    notify(changed);
    QThreadPool::globalInstance()->start(
        [link = m_link, services = m_services, choice = TargetModelChoice{m_targetModel, m_targetModelOrigin}] {
            runCollection(*link, services, choice);
        });
}

void CollectorModel::openDesktopZip()
{
    assertOnOwnThread();
    if (!m_lastZipURL.isEmpty())
        showZipOrSayWhere();
}

// Where nothing can show the ZIP, the banner says where it is, so the user
// can go there.
void CollectorModel::showZipOrSayWhere()
{
    const QString zip = m_lastZipURL;
    if (!QFileInfo::exists(zip)) {
        notify(storeOutcome(OutcomeNotice::error(
            QStringLiteral("Portwright.zip is no longer at %1; generate again to write a new one.").arg(zip))));
        return;
    }
    auto couldNotShow = [model = QPointer<CollectorModel>(this), zip](bool shown) {
        if (model && !shown)
            model->notify(model->storeOutcome(OutcomeNotice::error(
                QStringLiteral("No file manager could show Portwright.zip. It is at %1.").arg(zip))));
    };
    if (m_services.fileRevealer)
        m_services.fileRevealer->revealFile(zip, couldNotShow);
    else
        couldNotShow(false);
}

void CollectorModel::updateIDsDatabases()
{
    assertOnOwnThread();
    if (m_isRunning || m_isScanningUSB || m_isUpdatingIDs)
        return;
    setIsUpdatingIDs(true);
    notify(storeOutcome({}));
    // Below the scans and runs in the pool's queue: nobody waits on it.
    constexpr int utilityPriority = -1;
    QThreadPool::globalInstance()->start(
        [link = m_link, services = m_services] {
            try {
                performIDsDatabaseUpdate(*link, services);
            } catch (const ModelGone&) {
                // The model went away; nobody is left to show the result.
            }
        },
        utilityPriority);
}

void CollectorModel::setIsUpdatingIDs(bool updating)
{
    assertOnOwnThread();
    notify(store(m_isUpdatingIDs, updating) ? IsUpdatingIDs : 0u);
}

void CollectorModel::setTargetModel(const QString& model)
{
    assertOnOwnThread();
    m_targetModelOrigin = TargetModelOrigin::UserChoice;
    notify(store(m_targetModel, model) ? TargetModel : 0u);
}

void CollectorModel::lookUpDefaultTargetModel()
{
    assertOnOwnThread();
    const std::optional<QString>& recorded = m_services.recordedModel;
    if (recorded && !recorded->trimmed().isEmpty()) {
        setDefaultTargetModel(chooseTargetModel(std::nullopt, recorded, m_services.tools));
        return;
    }
    QThreadPool::globalInstance()->start([link = m_link, services = m_services] {
        const TargetModelChoice choice = chooseTargetModel(std::nullopt, services.recordedModel, services.tools);
        try {
            link->call([&](CollectorModel& m) { m.setDefaultTargetModel(choice); });
        } catch (const ModelGone&) {
            // The model went away; nobody is left to show the answer.
        }
    });
}

void CollectorModel::setDefaultTargetModel(const TargetModelChoice& choice)
{
    assertOnOwnThread();
    notify(store(m_defaultTargetModel, choice) ? DefaultTargetModel : 0u);
}

void CollectorModel::publishEditingScan(const EditingScan& scan, EditingScanFlags flags, const QString& registryError)
{
    assertOnOwnThread();
    const PortCounts previous = selectedPortCounts(m_scannedControllers, m_selectedPortIDs);
    const PortIDSet oldSelection = m_selectedPortIDs;
    const PortMapState before = portMapState();
    m_listedPortIDs = portsmith::listedPortIDs(scan.controllers);
    const PortHistory history = withAttachedDevices(m_portHistory, scan.controllers, m_listedPortIDs);
    unsigned changed = store(m_portHistory, history) ? PortHistoryField : 0u;
    // A new list is a change even when it reads the same: the scan replaced it.
    m_scannedControllers =
        withPortHistory(withPortNotes(scan.controllers, m_portNotes, m_listedPortIDs), history, m_listedPortIDs);
    // Kept for the source's life like what was seen: an unplugged device's
    // serial number can still name it in the history a run writes.
    for (const QString& serial : scan.serialNumbers) {
        if (!m_scannedSerialNumbers.contains(serial))
            m_scannedSerialNumbers.append(serial);
    }
    changed |= ScannedControllers;
    changed |= store(m_registryError, registryError) ? RegistryError : 0u;
    if (!flags.silent && !registryError.isEmpty())
        changed |= storeOutcome(OutcomeNotice::error(QStringLiteral("ERROR: ") + registryError));
    changed |= storeSelection(selectionAfterScan(oldSelection, scan.activePortIDs, flags.preserveExistingSelection));
    if (flags.resetConnectorOverrides && store(m_connectorOverrides, ConnectorOverrides()))
        changed |= ConnectorOverridesField;
    changed |= followPortMapAcrossScan(before, flags);
    changed |= storeWarningIf(anyControllerReachedPortLimit(previous, m_scannedControllers, m_selectedPortIDs));
    if (store(m_isScanningUSB, false))
        changed |= IsScanningUSB;
    notify(changed);
    const QStringList devicesChanged = portsWhoseDeviceChanged(before, m_scannedControllers, m_listedPortIDs);
    if (!devicesChanged.isEmpty())
        emit portDevicesChanged(devicesChanged);
}

void CollectorModel::keepListAfterFailedScan(const QString& registryError)
{
    assertOnOwnThread();
    unsigned changed = store(m_registryError, registryError) ? RegistryError : 0u;
    changed |= store(m_isScanningUSB, false) ? IsScanningUSB : 0u;
    notify(changed);
}

void CollectorModel::finishEditingScan()
{
    assertOnOwnThread();
    emit editingScanFinished();
    runPendingHotplugRefresh();
}

void CollectorModel::finishIDsUpdate(const QString& resultLine, bool allUpdated)
{
    setIsUpdatingIDs(false);
    notify(storeOutcome(allUpdated ? OutcomeNotice::information(resultLine)
                                   : OutcomeNotice::error(resultLine + QLatin1Char('\n') + idsUpdateFailureAdvice())));
    emit idsUpdateFinished(resultLine, allUpdated);
}

void CollectorModel::notePortMapModel(const TargetModelChoice& choice)
{
    assertOnOwnThread();
    append(targetModelLine(choice));
    if (choice.model == genericMacModel())
        append(genericMacModelNotice());
    notify(store(m_lastPortMapModel, choice.model) ? LastPortMapModel : 0u);
}

void CollectorModel::finishCollection(const QString& zipPath, const GenerationSummary& summary)
{
    assertOnOwnThread();
    m_lastGenerationSummary = summary;
    unsigned changed = store(m_lastZipURL, zipPath) ? LastZipURL : 0u;
    changed |= store(m_isRunning, false) ? IsRunning : 0u;
    changed |= storeOutcome(completionNotice(summary, zipPath));
    notify(changed);
    if (m_services.sounds)
        m_services.sounds->playSuccess();
    emit collectionFinished(zipPath);
    runPendingHotplugRefresh();
}

void CollectorModel::failCollection(const QString& errorDescription)
{
    assertOnOwnThread();
    const QString line = QStringLiteral("ERROR: ") + errorDescription;
    append(line);
    unsigned changed = store(m_isRunning, false) ? IsRunning : 0u;
    changed |= store(m_lastRunFailed, true) ? LastRunFailed : 0u;
    changed |= storeOutcome(OutcomeNotice::error(line));
    notify(changed);
    if (m_services.sounds)
        m_services.sounds->playFailure();
    emit collectionFailed(errorDescription);
    runPendingHotplugRefresh();
}

unsigned CollectorModel::storeSelection(const PortIDSet& selection)
{
    return store(m_selectedPortIDs, selection) ? SelectedPortIDs : 0u;
}

unsigned CollectorModel::storeWarningIf(bool raised)
{
    return raised && store(m_showPortLimitWarning, true) ? ShowPortLimitWarning : 0u;
}

unsigned CollectorModel::storeOutcome(const OutcomeNotice& outcome)
{
    return store(m_outcome, outcome) ? Outcome : 0u;
}

// Signals go out only once a step has stored everything it changes, so an
// observer never sees, say, the new port list with the old selection.
void CollectorModel::notify(unsigned changedFields)
{
    if (changedFields & LogText)
        emit logTextChanged();
    if (changedFields & IsRunning)
        emit isRunningChanged();
    if (changedFields & LastZipURL)
        emit lastZipURLChanged();
    if (changedFields & ScannedControllers)
        emit scannedControllersChanged();
    if (changedFields & SelectedPortIDs)
        emit selectedPortIDsChanged();
    if (changedFields & ConnectorOverridesField)
        emit connectorOverridesChanged();
    if (changedFields & IsScanningUSB)
        emit isScanningUSBChanged();
    if (changedFields & IsUpdatingIDs)
        emit isUpdatingIDsChanged();
    if (changedFields & ShowPortLimitWarning)
        emit showPortLimitWarningChanged();
    if (changedFields & TargetModel)
        emit targetModelChanged();
    if (changedFields & LastPortMapModel)
        emit lastPortMapModelChanged();
    if (changedFields & RegistryError)
        emit registryErrorChanged();
    if (changedFields & Outcome)
        emit outcomeChanged();
    if (changedFields & LastRunFailed)
        emit lastRunFailedChanged();
    if (changedFields & DefaultTargetModel)
        emit defaultTargetModelChanged();
    if (changedFields & PortNotesField)
        emit portNotesChanged();
    if (changedFields & PortMapFile)
        emit portMapFileChanged();
    if (changedFields & HasUnsavedMapChanges)
        emit hasUnsavedMapChangesChanged();
    if (changedFields & RememberedMapOffer)
        emit rememberedMapOfferChanged();
    if (changedFields & PortHistoryField)
        emit portHistoryChanged();
    if (changedFields & TickCompanionsTogether)
        emit tickCompanionsTogetherChanged();
    if (changedFields & (MapDecisions | PortMapFile))
        followPortMapChanges();
}

void CollectorModel::assertOnOwnThread() const
{
    Q_ASSERT_X(QThread::currentThread() == thread(), "CollectorModel",
               "published state is touched on the main thread only");
}

} // namespace portsmith
