#include "ui/PortEditorCard.h"

#include "app/CollectorModel.h"
#include "selection/PortCompanions.h"
#include "ui/ActionButton.h"
#include "ui/EditorStyle.h"
#include "ui/EditorTexts.h"
#include "ui/ExpansionRule.h"
#include "ui/FlowLayout.h"
#include "ui/Icons.h"
#include "ui/PortEditorModel.h"
#include "ui/PortEditorView.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace portsmith {

namespace {

QStringList controllerKeys(const QList<USBControllerMap>& controllers)
{
    QStringList keys;
    keys.reserve(controllers.size());
    for (const USBControllerMap& controller : controllers)
        keys.append(controller.stableID());
    return keys;
}

QLabel* secondaryLabel(const QString& text, const QFont& font)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Buttons show an action's icon text, which by default drops a trailing "...".
void setLabel(QAction* action, const QString& text)
{
    action->setText(text);
    action->setIconText(text);
}

// The button is as wide as its widest label, so the row does not jump when
// the label changes while it works.
void keepWidthFor(QToolButton* button, QAction* action, const QStringList& labels)
{
    int widest = 0;
    for (const QString& label : labels) {
        setLabel(action, label);
        widest = std::max(widest, button->sizeHint().width());
    }
    setLabel(action, labels.constFirst());
    button->setMinimumWidth(widest);
}

const QString beforeScanHint = QStringLiteral("Run Reset Ports to list controllers and ports. All ports start "
                                              "unchecked; connected USB devices are checked automatically.");
const QString nothingFoundHint = QStringLiteral(
    "No USB xHCI controller found. To map the ports of another machine, open its registry recording with "
    "File \u25B8 Open Registry Recording\u2026 (Ctrl+O); make one there with \"portsmith record FILE\" or "
    "\"ioreg -a -l > FILE\".");

} // namespace

PortEditorCard::PortEditorCard(CollectorModel& model, QWidget* parent)
    : RoundedPanel(QPalette::Base, 14, parent), m_model(model), m_portModel(new PortEditorModel(model, this))
{
    setObjectName(QStringLiteral("portEditorCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    column->addWidget(buildTitleRow());
    column->addWidget(buildToolRow());
    column->addWidget(buildBody(), 1);

    connect(&model, &CollectorModel::scannedControllersChanged, this, &PortEditorCard::takeControllerList);
    connect(&model, &CollectorModel::selectedPortIDsChanged, this, &PortEditorCard::refreshCounter);
    for (auto flag : {&CollectorModel::isRunningChanged, &CollectorModel::isScanningUSBChanged,
                      &CollectorModel::isUpdatingIDsChanged, &CollectorModel::scannedControllersChanged})
        connect(&model, flag, this, &PortEditorCard::refreshTools);
    connect(m_view, &PortEditorView::controllerToggled, this, &PortEditorCard::toggleController);
    connect(&model, &CollectorModel::editingScanFinished, this, &PortEditorCard::noteScanFinished);
    connect(&model, &CollectorModel::portDevicesChanged, m_view, &PortEditorView::flashPorts);
    connect(&model, &CollectorModel::tickCompanionsTogetherChanged, this, &PortEditorCard::refreshCompanions);
    takeControllerList();
    refreshTools();
}

void PortEditorCard::setToolHintShown(bool shown)
{
    m_toolHint->setVisible(shown);
    m_title->setToolTip(shown ? QString() : m_toolHint->text());
}

QWidget* PortEditorCard::buildTitleRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(QStringLiteral("USB Ports"));
    m_title->setObjectName(QStringLiteral("editorTitle"));
    m_title->setFont(style::headlineFont());
    layout->addWidget(m_title);
    layout->addStretch(1);
    m_counter = secondaryLabel(QString(), style::monospaceCaptionFont());
    m_counter->setObjectName(QStringLiteral("selectionCounter"));
    layout->addWidget(m_counter);
    return row;
}

QAction* PortEditorCard::addToolAction(const QString& objectName, const QString& text, const QString& iconName)
{
    auto* action = new QAction(text, this);
    action->setObjectName(objectName);
    if (!iconName.isEmpty())
        action->setIcon(themeIcon(iconName));
    return action;
}

QWidget* PortEditorCard::buildToolRow()
{
    m_resetPorts = addToolAction(QStringLiteral("actionResetPorts"), QStringLiteral("Reset Ports"),
                                 QStringLiteral("view-refresh"));
    m_updateIDs =
        addToolAction(QStringLiteral("actionUpdateIds"), QStringLiteral("Update IDs"), QStringLiteral("go-down"));
    m_selectAll = addToolAction(QStringLiteral("actionSelectAll"), QStringLiteral("Select All"), {});
    m_deselectAll = addToolAction(QStringLiteral("actionDeselectAll"), QStringLiteral("Deselect All"), {});
    connect(m_resetPorts, &QAction::triggered, this, &PortEditorCard::resetPortsRequested);
    connect(m_updateIDs, &QAction::triggered, this, &PortEditorCard::updateIDsRequested);
    connect(m_selectAll, &QAction::triggered, &m_model, &CollectorModel::selectAllPorts);
    connect(m_deselectAll, &QAction::triggered, &m_model, &CollectorModel::deselectAllPorts);

    // Narrow, the hint goes below the buttons rather than into a tall column.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("toolRow"));
    auto* layout = new FlowLayout(row, 8, 6);
    for (QAction* action : {m_resetPorts, m_updateIDs, m_selectAll, m_deselectAll}) {
        // actionResetPorts: resetPortsButton.
        const QString name = action->objectName();
        auto* button = new ActionButton(action, name.mid(6, 1).toLower() + name.mid(7) + QStringLiteral("Button"));
        layout->addWidget(button);
        if (action == m_resetPorts)
            keepWidthFor(button, action, {QStringLiteral("Reset Ports"), QStringLiteral("Resetting...")});
        if (action == m_updateIDs)
            keepWidthFor(button, action, {QStringLiteral("Update IDs"), QStringLiteral("Updating IDs...")});
    }
    // Offered where the registry pairs the halves of connectors.
    m_companionsTogether = new QCheckBox(QStringLiteral("Tick companions together"));
    m_companionsTogether->setObjectName(QStringLiteral("tickCompanionsTogether"));
    m_companionsTogether->setFont(style::captionFont());
    m_companionsTogether->setToolTip(QStringLiteral("Ticking, unticking or choosing the connector of one half of a "
                                                    "connector (HS03) does the same to its other half (SS03). Each "
                                                    "half still counts as a port against the limit."));
    connect(m_companionsTogether, &QCheckBox::toggled, &m_model, &CollectorModel::setTickCompanionsTogether);
    layout->addWidget(m_companionsTogether);
    m_toolHint = secondaryLabel(
        QStringLiteral("Ports start unchecked; connected devices are checked after Reset Ports or USB hotplug."),
        style::captionFont());
    m_toolHint->setObjectName(QStringLiteral("toolHint"));
    m_toolHint->setWordWrap(true);
    m_toolHint->setMinimumWidth(300);
    layout->addWidget(m_toolHint);
    return row;
}

QWidget* PortEditorCard::buildBody()
{
    m_body = new QStackedWidget;
    auto* emptyPanel = new RoundedPanel(QPalette::AlternateBase, 10);
    auto* emptyLayout = new QVBoxLayout(emptyPanel);
    emptyLayout->setContentsMargins(10, 10, 10, 10);
    m_emptyHint = secondaryLabel(beforeScanHint, style::captionFont());
    m_emptyHint->setObjectName(QStringLiteral("emptyListHint"));
    m_emptyHint->setWordWrap(true);
    emptyLayout->addWidget(m_emptyHint);
    auto* emptyPage = new QWidget;
    auto* emptyPageLayout = new QVBoxLayout(emptyPage);
    emptyPageLayout->setContentsMargins(0, 0, 0, 0);
    emptyPageLayout->addWidget(emptyPanel);
    emptyPageLayout->addStretch(1);
    m_body->addWidget(emptyPage);

    m_view = new PortEditorView;
    m_view->setObjectName(QStringLiteral("portEditorView"));
    m_view->setPortModel(m_portModel);
    m_body->addWidget(m_view);
    return m_body;
}

void PortEditorCard::refreshTools()
{
    const bool busy = m_model.isRunning() || m_model.isScanningUSB() || m_model.isUpdatingIDs();
    setLabel(m_resetPorts, m_model.isScanningUSB() ? QStringLiteral("Resetting...") : QStringLiteral("Reset Ports"));
    m_resetPorts->setEnabled(!busy);
    setLabel(m_updateIDs, m_model.isUpdatingIDs() ? QStringLiteral("Updating IDs...") : QStringLiteral("Update IDs"));
    m_updateIDs->setEnabled(!busy);
    const bool canSelect = !m_model.scannedControllers().isEmpty() && !m_model.isRunning();
    m_selectAll->setEnabled(canSelect);
    m_deselectAll->setEnabled(canSelect);
}

void PortEditorCard::refreshCompanions()
{
    m_companionsTogether->setChecked(m_model.tickCompanionsTogether());
    m_companionsTogether->setVisible(hasCompanionPairs(m_model.scannedControllers()));
}

void PortEditorCard::refreshCounter()
{
    m_counter->setText(selectionCounterText(m_model.selectedPortIDs().size(), m_model.totalPortCount()));
}

void PortEditorCard::refreshBody()
{
    m_body->setCurrentIndex(m_model.scannedControllers().isEmpty() ? 0 : 1);
    m_emptyHint->setText(m_scanned ? nothingFoundHint : beforeScanHint);
}

void PortEditorCard::noteScanFinished()
{
    m_scanned = true;
    refreshBody();
}

void PortEditorCard::takeControllerList()
{
    const QStringList keys = controllerKeys(m_model.scannedControllers());
    m_expanded = expandedAfterListChange(m_expanded, m_controllerKeys, keys);
    m_controllerKeys = keys;
    m_view->showExpanded(m_expanded);
    refreshBody();
    refreshCounter();
    refreshCompanions();
}

void PortEditorCard::toggleController(const QString& controllerKey)
{
    if (!m_expanded.remove(controllerKey))
        m_expanded.insert(controllerKey);
    m_view->showExpanded(m_expanded);
}

} // namespace portsmith
