#pragma once

#include <QSet>
#include <QString>
#include <QTreeView>

namespace portsmith {

class PortEditorModel;

// The list of controller cards and port rows over a PortEditorModel. Tab and
// Shift+Tab walk its controls (controller headers, tick boxes, connector
// pickers) before leaving it; Space or Enter uses the one that has the focus.
// F2 on a port, or a double-click on its name, edits the port's note.
// It keeps no state: the card tells it which controllers to show expanded.
class PortEditorView : public QTreeView {
    Q_OBJECT

public:
    explicit PortEditorView(QWidget* parent = nullptr);

    void setPortModel(PortEditorModel* model);
    void showExpanded(const QSet<QString>& controllerKeys);

signals:
    // The user clicked a controller's header or pressed Space or Enter on it.
    void controllerToggled(const QString& controllerKey);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void spanControllerRows();
    void useIndex(const QModelIndex& index);
    void editNote(const QModelIndex& port);
    bool isControl(const QModelIndex& index) const;
    QModelIndex nextControl(const QModelIndex& from, bool forward) const;
    QModelIndex stepRow(const QModelIndex& from, bool forward) const;
    QModelIndex lastControlOf(const QModelIndex& controller) const;

    PortEditorModel* m_portModel = nullptr;
    QSet<QString> m_expanded;
};

} // namespace portsmith
