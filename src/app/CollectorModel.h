#pragma once

#include "app/CollectorServices.h"
#include "app/EditingScanRun.h"
#include "model/UsbTopology.h"
#include "selection/EditingScan.h"
#include "selection/PortSelection.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace portsmith {

class ModelLink;

// The application's one state object. It lives on the main thread and every
// published field is read and written there only; each field is a property
// whose change signal fires on every change, after all fields that one step
// changes have been stored. Background tasks reach it through link().
class CollectorModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString logText READ logText NOTIFY logTextChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString lastZipURL READ lastZipURL NOTIFY lastZipURLChanged)
    Q_PROPERTY(QList<USBControllerMap> scannedControllers READ scannedControllers NOTIFY scannedControllersChanged)
    Q_PROPERTY(PortIDSet selectedPortIDs READ selectedPortIDs NOTIFY selectedPortIDsChanged)
    Q_PROPERTY(ConnectorOverrides connectorOverrides READ connectorOverrides NOTIFY connectorOverridesChanged)
    Q_PROPERTY(bool isScanningUSB READ isScanningUSB NOTIFY isScanningUSBChanged)
    Q_PROPERTY(bool isUpdatingIDs READ isUpdatingIDs WRITE setIsUpdatingIDs NOTIFY isUpdatingIDsChanged)
    Q_PROPERTY(bool showPortLimitWarning READ showPortLimitWarning NOTIFY showPortLimitWarningChanged)

public:
    // Only sets the initial values: logs, starts and scans nothing.
    explicit CollectorModel(CollectorServices services, QObject* parent = nullptr);
    ~CollectorModel() override;

    static QString zipName() { return QStringLiteral("Portwright.zip"); }

    QString logText() const { return m_logText; }
    bool isRunning() const { return m_isRunning; }
    // Path of the ZIP of the last successful run; empty while there is none.
    QString lastZipURL() const { return m_lastZipURL; }
    QList<USBControllerMap> scannedControllers() const { return m_scannedControllers; }
    PortIDSet selectedPortIDs() const { return m_selectedPortIDs; }
    ConnectorOverrides connectorOverrides() const { return m_connectorOverrides; }
    bool isScanningUSB() const { return m_isScanningUSB; }
    bool isUpdatingIDs() const { return m_isUpdatingIDs; }
    bool showPortLimitWarning() const { return m_showPortLimitWarning; }
    // What the last scan read from serial-number keys; not shown, only masked
    // out of everything a run writes.
    QStringList scannedSerialNumbers() const { return m_scannedSerialNumbers; }

    const CollectorServices& services() const { return m_services; }
    std::shared_ptr<const ModelLink> link() const { return m_link; }

    // Start-up: the four opening lines of the log.
    void prepareInitialChecks();
    // Appends one stamped line to logText, the only writer of it.
    void append(const QString& line);
    // The user's Desktop folder; any thread.
    static QString desktopURL();

    // Guarded scan requests: dropped while a run or another scan is under way.
    void scanUSBPorts();
    void refreshActiveUSBDevices();

    // Ticking and connector choices, keyed by port identifier.
    bool isPortSelected(const USBControllerMap& controller, const USBPortMap& port) const;
    void setPortSelected(const USBControllerMap& controller, const USBPortMap& port, bool selected);
    void selectAllPorts();
    void deselectAllPorts();
    void setConnectorOverride(const USBControllerMap& controller, const USBPortMap& port, qint64 connector);
    qint64 effectiveConnector(const USBControllerMap& controller, const USBPortMap& port) const;
    int selectedPortCount(const USBControllerMap& controller) const;
    int totalPortCount() const;
    void dismissPortLimitWarning();

    // "Generate": refused while a run is active; the run goes on in the background.
    void startCollection();
    // "Open ZIP": shows the last ZIP in the file manager, if there is one.
    void openDesktopZip();

    void setIsUpdatingIDs(bool updating);

    // Main-thread steps of the background runs (EditingScanRun, GenerationRun).
    // Steps 5 to 11 of the scan for editing, uninterrupted: new list, new
    // selection, overrides, the port-limit check, scanning over.
    void publishEditingScan(const EditingScan& scan, EditingScanFlags flags);
    // The scan's last step, after its closing log line.
    void finishEditingScan();
    void finishCollection(const QString& zipPath);
    void failCollection(const QString& errorDescription);

signals:
    void logTextChanged();
    void isRunningChanged();
    void lastZipURLChanged();
    void scannedControllersChanged();
    void selectedPortIDsChanged();
    void connectorOverridesChanged();
    void isScanningUSBChanged();
    void isUpdatingIDsChanged();
    void showPortLimitWarningChanged();

    // What callers wait for. Each comes after every field and log line of
    // the step it ends, so a receiver sees the finished state.
    // A scan for editing has published its list and written its lines (any
    // caller's: a guarded request, the ID update's or a run's rescan).
    void editingScanFinished();
    // A generation run has ended with the ZIP at `zipPath`.
    void collectionFinished(const QString& zipPath);
    // A generation run has ended without a ZIP; the description is what the
    // "ERROR: " line of the log carries.
    void collectionFailed(const QString& errorDescription);

private:
    enum Field : unsigned {
        LogText = 1u << 0,
        IsRunning = 1u << 1,
        LastZipURL = 1u << 2,
        ScannedControllers = 1u << 3,
        SelectedPortIDs = 1u << 4,
        ConnectorOverridesField = 1u << 5,
        IsScanningUSB = 1u << 6,
        IsUpdatingIDs = 1u << 7,
        ShowPortLimitWarning = 1u << 8,
    };

    void requestGuardedScan(EditingScanFlags flags);
    void notify(unsigned changedFields);
    unsigned storeSelection(const PortIDSet& selection);
    unsigned storeWarningIf(bool raised);
    void assertOnOwnThread() const;

    CollectorServices m_services;
    std::shared_ptr<ModelLink> m_link;

    QString m_logText;
    bool m_isRunning = false;
    QString m_lastZipURL;
    QList<USBControllerMap> m_scannedControllers;
    QStringList m_scannedSerialNumbers;
    PortIDSet m_selectedPortIDs;
    ConnectorOverrides m_connectorOverrides;
    bool m_isScanningUSB = false;
    bool m_isUpdatingIDs = false;
    bool m_showPortLimitWarning = false;
};

} // namespace portsmith
