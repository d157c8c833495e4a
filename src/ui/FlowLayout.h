#pragma once

#include <QLayout>
#include <QList>

namespace portsmith {

// Lays its items out left to right and starts a new line where the next one
// does not fit at its minimum width, so nothing overlaps at any width. An
// item is given its preferred width, or what is left of the line when that
// is less (but at least its minimum); wrapping text (an item with height for
// width) takes the rest of its line. Items added with Qt::AlignRight sit at
// the right end of their line. Lines are as high as their tallest item;
// items are centred in them.
class FlowLayout : public QLayout {
    Q_OBJECT

public:
    explicit FlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 12, int verticalSpacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
};

} // namespace portsmith
