#include "ui/PortEditorView.h"

#include "ui/ConnectorDelegate.h"
#include "ui/PortEditorModel.h"
#include "ui/PortRowDelegate.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace portsmith {

namespace {

constexpr int tickColumnWidth = 20 + 10 + 52 + 10;
constexpr int noteColumnWidth = 150 + 10;
constexpr int portDataColumnWidth = 92 + 10;
constexpr int connectorColumnWidth = ConnectorDelegate::pickerWidth + 10;
constexpr int tickBoxWidth = 24; // the box and its margin at the left of the name's cell

bool isController(const QModelIndex& index)
{
    return index.data(PortEditorModel::IsControllerRole).toBool();
}

} // namespace

PortEditorView::PortEditorView(QWidget* parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(14);
    setItemsExpandable(false); // expansion follows the card's rule, not the tree's own keys
    setExpandsOnDoubleClick(false);
    setAnimated(false);
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setItemDelegate(new PortRowDelegate(this));
    setItemDelegateForColumn(PortEditorModel::ConnectorColumn, new ConnectorDelegate(this));
    header()->setStretchLastSection(true);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (isController(index))
            useIndex(index);
        else if (index.column() == PortEditorModel::ConnectorColumn) {
            edit(index);
            if (auto* picker = qobject_cast<QComboBox*>(QApplication::focusWidget()))
                picker->showPopup();
        }
    });
}

void PortEditorView::setPortModel(PortEditorModel* model)
{
    m_portModel = model;
    setModel(model);
    setColumnWidth(PortEditorModel::TickColumn, tickColumnWidth);
    setColumnWidth(PortEditorModel::NoteColumn, noteColumnWidth);
    setColumnWidth(PortEditorModel::PortDataColumn, portDataColumnWidth);
    setColumnWidth(PortEditorModel::ConnectorColumn, connectorColumnWidth);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        spanControllerRows();
        showExpanded(m_expanded);
    });
    spanControllerRows();
}

void PortEditorView::showExpanded(const QSet<QString>& controllerKeys)
{
    m_expanded = controllerKeys;
    if (!m_portModel)
        return;
    for (int row = 0; row < m_portModel->rowCount(); ++row) {
        const QModelIndex controller = m_portModel->index(row, 0);
        setExpanded(controller,
                    controllerKeys.contains(controller.data(PortEditorModel::ControllerKeyRole).toString()));
    }
}

void PortEditorView::spanControllerRows()
{
    for (int row = 0; row < m_portModel->rowCount(); ++row)
        setFirstColumnSpanned(row, QModelIndex(), true);
}

void PortEditorView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (event->key() == Qt::Key_F2 && state() != EditingState && current.isValid() && !isController(current)) {
        editNote(current);
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        if (state() != EditingState && isControl(current)) {
            useIndex(current);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

// A double-click on a port's name or note opens its note; one on the tick
// box stays two clicks on it.
void PortEditorView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool onName = index.column() == PortEditorModel::TickColumn
        && event->position().x() > visualRect(index).left() + tickBoxWidth;
    if (event->button() == Qt::LeftButton && index.isValid() && !isController(index)
        && (onName || index.column() == PortEditorModel::NoteColumn)) {
        editNote(index);
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void PortEditorView::editNote(const QModelIndex& port)
{
    const QModelIndex note = port.siblingAtColumn(PortEditorModel::NoteColumn);
    setCurrentIndex(note);
    edit(note);
}

void PortEditorView::useIndex(const QModelIndex& index)
{
    if (isController(index)) {
        emit controllerToggled(index.data(PortEditorModel::ControllerKeyRole).toString());
    } else if (index.column() == PortEditorModel::TickColumn) {
        const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        model()->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    } else if (index.column() == PortEditorModel::ConnectorColumn) {
        edit(index);
    }
}

bool PortEditorView::isControl(const QModelIndex& index) const
{
    if (!index.isValid())
        return false;
    return isController(index) || index.column() == PortEditorModel::TickColumn
        || index.column() == PortEditorModel::ConnectorColumn;
}

QModelIndex PortEditorView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (action == MoveNext || action == MovePrevious)
        return nextControl(currentIndex(), action == MoveNext);
    return QTreeView::moveCursor(action, modifiers);
}

// The controls in reading order: a controller's header, then, when it is
// expanded, each port's tick box and picker. Invalid past either end, which
// lets Tab leave the list.
QModelIndex PortEditorView::nextControl(const QModelIndex& from, bool forward) const
{
    if (!m_portModel || m_portModel->rowCount() == 0)
        return {};
    if (!from.isValid())
        return forward ? m_portModel->index(0, 0) : lastControlOf(m_portModel->index(m_portModel->rowCount() - 1, 0));
    if (!isController(from)) {
        const bool onTick = from.column() <= PortEditorModel::PortDataColumn;
        if (forward == onTick)
            return from.siblingAtColumn(forward ? PortEditorModel::ConnectorColumn : PortEditorModel::TickColumn);
    }
    return stepRow(from, forward);
}

// From a row to the next control in another row: forward lands on a tick box
// or header, backward on a picker or header.
QModelIndex PortEditorView::stepRow(const QModelIndex& from, bool forward) const
{
    const bool fromController = !from.parent().isValid();
    const int controllerRow = fromController ? from.row() : from.parent().row();
    const QModelIndex controller = m_portModel->index(controllerRow, 0);
    if (forward) {
        if (fromController && isExpanded(from) && m_portModel->rowCount(from) > 0)
            return m_portModel->index(0, PortEditorModel::TickColumn, from);
        if (!fromController && from.row() + 1 < m_portModel->rowCount(controller))
            return m_portModel->index(from.row() + 1, PortEditorModel::TickColumn, controller);
        return m_portModel->index(controllerRow + 1, 0); // invalid after the last
    }
    if (!fromController)
        return from.row() > 0 ? m_portModel->index(from.row() - 1, PortEditorModel::ConnectorColumn, controller)
                              : controller;
    if (controllerRow == 0)
        return {};
    return lastControlOf(m_portModel->index(controllerRow - 1, 0));
}

// A controller's header when collapsed, else the picker of its last port.
QModelIndex PortEditorView::lastControlOf(const QModelIndex& controller) const
{
    const int ports = m_portModel->rowCount(controller);
    if (!isExpanded(controller) || ports == 0)
        return controller;
    return m_portModel->index(ports - 1, PortEditorModel::ConnectorColumn, controller);
}

} // namespace portsmith
