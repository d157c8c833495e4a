#pragma once

#include "ui/RoundedPanel.h"

#include <QSet>
#include <QString>
#include <QStringList>

class QAction;
class QCheckBox;
class QLabel;
class QStackedWidget;

namespace portsmith {

class CollectorModel;
class PortEditorModel;
class PortEditorView;

// The port editor card: title and counter, the tool row (Reset Ports, Update
// IDs, Select All, Deselect All, "Tick companions together" where the
// registry pairs ports, and the hint), and the list of controllers,
// or, while there are none, the hint to scan (before the first scan) or to
// open a recording (after a scan that found none). Its only own state is
// which controllers are expanded; everything else it shows is the model's.
class PortEditorCard : public RoundedPanel {
    Q_OBJECT

public:
    explicit PortEditorCard(CollectorModel& model, QWidget* parent = nullptr);

    PortEditorModel* portModel() const { return m_portModel; }
    PortEditorView* view() const { return m_view; }
    QSet<QString> expandedControllerKeys() const { return m_expanded; }
    // Where the window is short, the hint under the tools gives its line to
    // the list and stays at hand as the title's tooltip.
    void setToolHintShown(bool shown);

signals:
    // "Update IDs" was pressed: the ID database update starts from this signal.
    void updateIDsRequested();
    // "Reset Ports" was pressed: the window asks about unsaved changes, then rescans.
    void resetPortsRequested();

private:
    QWidget* buildTitleRow();
    QWidget* buildToolRow();
    QWidget* buildBody();
    QAction* addToolAction(const QString& objectName, const QString& text, const QString& iconName);
    void refreshTools();
    void refreshCounter();
    void refreshCompanions();
    void refreshBody();
    void takeControllerList();
    void noteScanFinished();
    void toggleController(const QString& controllerKey);

    CollectorModel& m_model;
    PortEditorModel* m_portModel;
    PortEditorView* m_view = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_toolHint = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_emptyHint = nullptr;
    bool m_scanned = false; // a scan has ended since the card was made
    QAction* m_resetPorts = nullptr;
    QAction* m_updateIDs = nullptr;
    QAction* m_selectAll = nullptr;
    QAction* m_deselectAll = nullptr;
    QCheckBox* m_companionsTogether = nullptr;
    QStringList m_controllerKeys;
    QSet<QString> m_expanded;
};

} // namespace portsmith
