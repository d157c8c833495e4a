#pragma once

#include <QStyledItemDelegate>

namespace portsmith {

// Draws the editor's rows: a controller as a card header (chevron, name,
// PCI identity, device name when known, port count), a port row's cells at
// full strength when ticked and at 45 % when not. A port's note is edited in
// place, in a line edit wider than its cell.
class PortRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    static constexpr double untickedOpacity = 0.45;
    static constexpr int noteEditorWidth = 300;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    void paintControllerHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

} // namespace portsmith
