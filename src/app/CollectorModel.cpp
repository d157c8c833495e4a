#include "app/CollectorModel.h"

#include "app/ActivityLogLine.h"
#include "app/DesktopFolder.h"
#include "app/GenerationRun.h"
#include "app/ModelLink.h"

#include <QThread>
#include <QThreadPool>

namespace portsmith {

namespace {

template <typename T>
bool store(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

CollectorModel::CollectorModel(CollectorServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_link(std::make_shared<ModelLink>(this))
{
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

void CollectorModel::requestGuardedScan(EditingScanFlags flags)
{
    assertOnOwnThread();
    if (m_isRunning || m_isScanningUSB)
        return;
    m_isScanningUSB = true;
    notify(IsScanningUSB);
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
    if (selected)
        selection.insert(usbPortStableID(controller, port));
    else
        selection.remove(usbPortStableID(controller, port));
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
    overrides.insert(usbPortStableID(controller, port), connector);
    notify(store(m_connectorOverrides, overrides) ? ConnectorOverridesField : 0u);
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
    notify(changed);
    QThreadPool::globalInstance()->start([link = m_link, services = m_services] { runCollection(*link, services); });
}

void CollectorModel::openDesktopZip()
{
    assertOnOwnThread();
    if (!m_lastZipURL.isEmpty() && m_services.fileRevealer)
        m_services.fileRevealer->revealFile(m_lastZipURL);
}

void CollectorModel::setIsUpdatingIDs(bool updating)
{
    assertOnOwnThread();
    notify(store(m_isUpdatingIDs, updating) ? IsUpdatingIDs : 0u);
}

void CollectorModel::publishEditingScan(const EditingScan& scan, EditingScanFlags flags)
{
    assertOnOwnThread();
    const PortCounts previous = selectedPortCounts(m_scannedControllers, m_selectedPortIDs);
    const PortIDSet oldSelection = m_selectedPortIDs;
    // A new list is a change even when it reads the same: the scan replaced it.
    m_scannedControllers = scan.controllers;
    m_scannedSerialNumbers = scan.serialNumbers;
    unsigned changed = ScannedControllers;
    changed |= storeSelection(selectionAfterScan(oldSelection, scan.activePortIDs, flags.preserveExistingSelection));
    if (flags.resetConnectorOverrides && store(m_connectorOverrides, ConnectorOverrides()))
        changed |= ConnectorOverridesField;
    changed |= storeWarningIf(anyControllerReachedPortLimit(previous, m_scannedControllers, m_selectedPortIDs));
    if (store(m_isScanningUSB, false))
        changed |= IsScanningUSB;
    notify(changed);
}

void CollectorModel::finishEditingScan()
{
    assertOnOwnThread();
    emit editingScanFinished();
}

void CollectorModel::finishCollection(const QString& zipPath)
{
    assertOnOwnThread();
    unsigned changed = store(m_lastZipURL, zipPath) ? LastZipURL : 0u;
    changed |= store(m_isRunning, false) ? IsRunning : 0u;
    notify(changed);
    if (m_services.sounds)
        m_services.sounds->playSuccess();
    emit collectionFinished(zipPath);
}

void CollectorModel::failCollection(const QString& errorDescription)
{
    assertOnOwnThread();
    append(QStringLiteral("ERROR: ") + errorDescription);
    notify(store(m_isRunning, false) ? IsRunning : 0u);
    if (m_services.sounds)
        m_services.sounds->playFailure();
    emit collectionFailed(errorDescription);
}

unsigned CollectorModel::storeSelection(const PortIDSet& selection)
{
    return store(m_selectedPortIDs, selection) ? SelectedPortIDs : 0u;
}

unsigned CollectorModel::storeWarningIf(bool raised)
{
    return raised && store(m_showPortLimitWarning, true) ? ShowPortLimitWarning : 0u;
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
}

void CollectorModel::assertOnOwnThread() const
{
    Q_ASSERT_X(QThread::currentThread() == thread(), "CollectorModel",
               "published state is touched on the main thread only");
}

} // namespace portsmith
