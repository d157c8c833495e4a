#pragma once

#include <QSet>
#include <QString>
#include <QTreeView>

namespace portsmith {

class PortEditorModel;

// The list of controller cards and port rows over a PortEditorModel: one
// stop on the Tab chain, walked with the keys. Up and Down move between rows
// (keeping a port row's cell), Left and Right between a port's tick box, note
// and picker, and on a header collapse and expand the controller; Space or
// Enter uses the focused cell (ticks, edits the note, opens the picker,
// toggles the controller), F2 on a port or a double-click on its name edits
// its note, Alt+Down or F4 opens the row's connector picker; Tab leaves the
// list. The focused row and cell carry a visible mark. It keeps no state of
// the model's: the card tells it which controllers to show expanded.
class PortEditorView : public QTreeView {
    Q_OBJECT

public:
    explicit PortEditorView(QWidget* parent = nullptr);

    void setPortModel(PortEditorModel* model);
    void showExpanded(const QSet<QString>& controllerKeys);

    // Opens the picker of the port row `index` is in, its list shown.
    void openConnectorPicker(const QModelIndex& index);

signals:
    // The user clicked a controller's header or pressed Space or Enter on it.
    void controllerToggled(const QString& controllerKey);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void spanControllerRows();
    void useIndex(const QModelIndex& index);
    void editNote(const QModelIndex& port);
    bool isControl(const QModelIndex& index) const;
    void stepSideways(const QModelIndex& from, bool right);

    PortEditorModel* m_portModel = nullptr;
    QSet<QString> m_expanded;
    int m_portColumn; // the cell of a port row Up and Down land on
};

} // namespace portsmith
