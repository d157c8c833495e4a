#pragma once

#include "model/UsbTopology.h"
#include "selection/PortSelection.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>

namespace portsmith {

class CollectorModel;

// The controllers and their ports as a two-level item model over the
// CollectorModel: controllers at the top, their ports below. It follows the
// model's signals and tells views only what changed: a tick, a connector
// choice or a refresh of the same list gives dataChanged for the rows it
// touches; only a list of another shape resets. Ticks, connector choices and
// notes written through setData go straight to the CollectorModel.
class PortEditorModel : public QAbstractItemModel {
    Q_OBJECT

public:
    // NoteColumn: the user's note on the port, shown after its name.
    enum Column { TickColumn, NoteColumn, PortDataColumn, ConnectorColumn, DeviceColumn, ColumnCount };
    enum Role {
        IsControllerRole = Qt::UserRole + 1,
        ControllerKeyRole,  // controller stableID
        PciIdentityRole,    // "%04X:%04X"
        UsbDeviceNameRole,  // controller's device name; empty when unknown
        PortCountRole,      // "{n} port(s)"
        TickedCountRole,    // "12/15 ticked" where the port limit applies, else "12 ticked"
        OverPortLimitRole,  // the limit applies and more ports than it are ticked
        PortSourceNoteRole, // what template ports mean; empty for a controller's own ports
        TickedRole,         // port rows: whether the port is ticked
        HasDeviceRole,      // port rows: whether a device is attached
        PortIDRole,         // port rows: the port identifier
        CompanionTextRole,  // port rows: "↔ SS03", shown under the port's number; empty without a companion
        SeenLineRole,       // port rows: "seen: ..." besides the device now, shown under it; empty for nothing else
        AwaitsUSB3Role,     // port rows: the USB 3 half of a connector on which no USB 3 device was seen yet
    };

    explicit PortEditorModel(CollectorModel& model, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The first row of the port with that identifier; invalid when not listed.
    QModelIndex portIndex(const QString& portID, int column = TickColumn) const;

private:
    using PortRow = QPair<int, int>; // controller row, port row

    void takeControllers();
    void takeSelection();
    void takeOverrides();
    void replaceControllers(const QList<USBControllerMap>& controllers);
    void updateInPlace(const QList<USBControllerMap>& controllers);
    void emitPortRowsChanged(const QSet<QString>& portIDs, int firstColumn, int lastColumn);
    void emitControllerRowsChanged(const QSet<QString>& portIDs);
    bool isPortIndex(const QModelIndex& index) const;
    const USBControllerMap& controllerAt(const QModelIndex& index) const;
    QVariant controllerData(const USBControllerMap& controller, int column, int role) const;
    QVariant portData(const QModelIndex& index, int role) const;

    CollectorModel& m_model;
    QList<USBControllerMap> m_controllers;
    QList<QStringList> m_portIDs; // per controller, per port
    QHash<QString, QList<PortRow>> m_rowsOfPort;
    PortIDSet m_selected;
    ConnectorOverrides m_overrides;
};

} // namespace portsmith
