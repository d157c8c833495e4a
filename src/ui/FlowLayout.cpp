#include "ui/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace portsmith {

namespace {

struct Placed {
    QLayoutItem* item;
    int width;
};

int preferredWidth(QLayoutItem* item)
{
    return item->sizeHint().width();
}

int minimumWidth(QLayoutItem* item)
{
    return std::min(preferredWidth(item), item->minimumSize().width());
}

// Wrapping text is as high as its lines at the width it got.
int heightOf(const Placed& placed)
{
    if (placed.item->hasHeightForWidth())
        return placed.item->heightForWidth(placed.width);
    return placed.item->sizeHint().height();
}

} // namespace

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), m_horizontalSpacing(horizontalSpacing), m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

// As narrow as the widest item at its minimum; as high as that needs.
QSize FlowLayout::minimumSize() const
{
    int width = 0;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            width = std::max(width, minimumWidth(item));
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), heightForWidth(width + margins.left() + margins.right())};
}

// Everything on one line.
QSize FlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        width += (width > 0 ? m_horizontalSpacing : 0) + preferredWidth(item);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Places the items line by line within `rect` (when `apply`); returns the
// height they take.
int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    QList<QList<Placed>> lines{{}};
    int used = 0; // of the current line
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const bool first = lines.constLast().isEmpty();
        int room = area.width() - used - (first ? 0 : m_horizontalSpacing);
        if (!first && minimumWidth(item) > room) {
            lines.append(QList<Placed>());
            used = 0;
            room = area.width();
        }
        // Wrapping text takes the rest of its line; anything else its preferred width.
        const int width = std::min(item->hasHeightForWidth() ? room : preferredWidth(item), room);
        used += (lines.constLast().isEmpty() ? 0 : m_horizontalSpacing) + width;
        lines.last().append({item, width});
    }

    if (lines.constFirst().isEmpty())
        return contentsMargins().top() + contentsMargins().bottom();
    int y = area.top();
    for (const QList<Placed>& line : lines) {
        int height = 0;
        for (const Placed& placed : line)
            height = std::max(height, heightOf(placed));
        if (apply) {
            int left = area.left();
            int right = area.right() + 1;
            // Right-aligned items go to the line's end, the others from its start.
            for (auto it = line.crbegin(); it != line.crend() && (it->item->alignment() & Qt::AlignRight); ++it) {
                right -= it->width;
                it->item->setGeometry(QRect(right, y + (height - heightOf(*it)) / 2, it->width, heightOf(*it)));
                right -= m_horizontalSpacing;
            }
            for (const Placed& placed : line) {
                if (placed.item->alignment() & Qt::AlignRight)
                    break;
                placed.item->setGeometry(
                    QRect(left, y + (height - heightOf(placed)) / 2, placed.width, heightOf(placed)));
                left += placed.width + m_horizontalSpacing;
            }
        }
        y += height + m_verticalSpacing;
    }
    return y - m_verticalSpacing - area.top() + contentsMargins().top() + contentsMargins().bottom();
}

} // namespace portsmith
