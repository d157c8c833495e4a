#include "ui/PortRowDelegate.h"

#include "ui/EditorStyle.h"
#include "ui/PortEditorModel.h"
#include "ui/PortHistoryTexts.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace portsmith {

namespace {

constexpr int cardPadding = 10;
constexpr int chevronWidth = 12;
constexpr int portRowHeight = 30;
constexpr int twoLinePortRowHeight = 38; // a row with a companion or something seen under its cells

bool isController(const QModelIndex& index)
{
    return index.data(PortEditorModel::IsControllerRole).toBool();
}

bool hasSecondLine(const QModelIndex& index)
{
    return !index.data(PortEditorModel::CompanionTextRole).toString().isEmpty()
        || !index.data(PortEditorModel::SeenLineRole).toString().isEmpty()
        || index.data(PortEditorModel::AwaitsUSB3Role).toBool();
}

// Text drawn in one colour on the second line of a cell.
struct LinePart {
    QString text;
    QColor colour;
};

void drawChevron(QPainter* painter, const QRect& box, bool expanded, const QColor& colour)
{
    QPainterPath path;
    const QPointF c = QRectF(box).center();
    if (expanded) {
        path.moveTo(c.x() - 5, c.y() - 2.5);
        path.lineTo(c.x(), c.y() + 2.5);
        path.lineTo(c.x() + 5, c.y() - 2.5);
    } else {
        path.moveTo(c.x() - 2.5, c.y() - 5);
        path.lineTo(c.x() + 2.5, c.y());
        path.lineTo(c.x() - 2.5, c.y() + 5);
    }
    painter->setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

} // namespace

// The port count, and below it how many are ticked, in the warning colour
// above the limit; right-aligned, centred on the header. Returns their width.
int PortRowDelegate::paintCounts(QPainter* painter, const QRect& inner, const QModelIndex& index,
                                 const QPalette& palette) const
{
    const QString count = index.data(PortEditorModel::PortCountRole).toString();
    const QString ticked = index.data(PortEditorModel::TickedCountRole).toString();
    const bool over = index.data(PortEditorModel::OverPortLimitRole).toBool();
    const QFont countFont = style::captionFont();
    QFont tickedFont = style::captionFont();
    tickedFont.setWeight(over ? QFont::Bold : QFont::DemiBold);
    const int lineHeight = QFontMetrics(countFont).height() + 2;
    const int top = inner.top() + (inner.height() - 2 * lineHeight) / 2;
    const QColor text = palette.color(QPalette::Text);
    painter->setFont(countFont);
    painter->setPen(style::faded(text, 0.72));
    painter->drawText(QRect(inner.left(), top, inner.width(), lineHeight), Qt::AlignRight | Qt::AlignVCenter, count);
    painter->setFont(tickedFont);
    painter->setPen(over ? style::warningText(palette.color(QPalette::AlternateBase)) : style::faded(text, 0.85));
    painter->drawText(QRect(inner.left(), top + lineHeight, inner.width(), lineHeight),
                      Qt::AlignRight | Qt::AlignVCenter, ticked);
    return std::max(QFontMetrics(countFont).horizontalAdvance(count),
                    QFontMetrics(tickedFont).horizontalAdvance(ticked));
}

void PortRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (isController(index)) {
        paintControllerHeader(painter, option, index);
        return;
    }
    painter->save();
    if (!index.data(PortEditorModel::TickedRole).toBool())
        painter->setOpacity(untickedOpacity);
    QStyleOptionViewItem unmarked = option;
    unmarked.state &= ~QStyle::State_HasFocus; // the style's own mark is too faint to find
    if (!paintWithSecondLine(painter, unmarked, index))
        QStyledItemDelegate::paint(painter, unmarked, index);
    painter->restore();
    if (option.state & QStyle::State_HasFocus)
        paintFocusMark(painter, option.rect.adjusted(1, 1, -1, -1), option.palette);
}

// Under the port's number its companion; under the device what was seen
// before it, and the USB 3 half's mark in the warning colour.
bool PortRowDelegate::paintWithSecondLine(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    const QColor text = option.palette.color(QPalette::Text);
    QList<LinePart> parts;
    QFont secondFont;
    if (index.column() == PortEditorModel::PortDataColumn) {
        parts.append({index.data(PortEditorModel::CompanionTextRole).toString(), style::faded(text, 0.85)});
        secondFont = style::monospaceCaption2Font();
        secondFont.setWeight(QFont::DemiBold);
    } else if (index.column() == PortEditorModel::DeviceColumn) {
        secondFont = style::caption2Font();
        const QString seen = index.data(PortEditorModel::SeenLineRole).toString();
        if (!seen.isEmpty())
            parts.append({seen, style::faded(text, 0.62)});
        if (index.data(PortEditorModel::AwaitsUSB3Role).toBool())
            parts.append({(seen.isEmpty() ? QString() : QStringLiteral(" \u00B7 ")) + awaitingUSB3Text(),
                          style::warningText(option.palette.color(QPalette::Base))});
    }
    parts.removeIf([](const LinePart& part) { return part.text.isEmpty(); });
    if (parts.isEmpty())
        return false;

    // Styled only now: most cells have no second line, and the plain path styles them itself.
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString first = item.text;
    item.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).adjusted(2, 0, -2, 0);
    const QFontMetrics firstMetrics(item.font);
    const QFontMetrics secondMetrics(secondFont);
    int y = box.top() + (box.height() - firstMetrics.height() - secondMetrics.height()) / 2;
    painter->setFont(item.font);
    painter->setPen(item.palette.color(QPalette::Text));
    painter->drawText(QRect(box.left(), y, box.width(), firstMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      firstMetrics.elidedText(first, Qt::ElideRight, box.width()));
    y += firstMetrics.height();
    painter->setFont(secondFont);
    int x = box.left();
    for (const LinePart& part : parts) {
        const int room = box.right() + 1 - x;
        if (room <= 0)
            break;
        const QString shown = secondMetrics.elidedText(part.text, Qt::ElideRight, room);
        painter->setPen(part.colour);
        painter->drawText(QRect(x, y, room, secondMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += secondMetrics.horizontalAdvance(shown);
    }
    return true;
}

void PortRowDelegate::paintFocusMark(QPainter* painter, const QRect& rect, const QPalette& palette)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    QPen pen(palette.color(QPalette::Highlight), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->drawRect(rect.adjusted(1, 1, -1, -1));
    painter->restore();
}

void PortRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
    const QColor text = option->palette.color(QPalette::Text);
    switch (index.column()) {
    case PortEditorModel::TickColumn:
        option->font = style::monospaceCaptionFont(true);
        break;
    case PortEditorModel::NoteColumn:
        option->font = style::caption2Font();
        option->font.setItalic(true);
        option->palette.setColor(QPalette::Text, style::faded(text, 0.8));
        option->textElideMode = Qt::ElideRight;
        break;
    case PortEditorModel::PortDataColumn:
        option->font = style::monospaceCaption2Font();
        option->palette.setColor(QPalette::Text, style::faded(text, 0.65));
        break;
    case PortEditorModel::DeviceColumn:
        option->font = style::caption2Font();
        if (!index.data(PortEditorModel::HasDeviceRole).toBool())
            option->palette.setColor(QPalette::Text, style::faded(text, 0.55));
        option->textElideMode = Qt::ElideRight;
        break;
    default:
        break;
    }
}

QSize PortRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A port row's cells are as wide as their columns and as tall as the row,
    // which its first cell decides: the list asks every row once it scrolls
    // by pixels, so each answer must be cheap.
    if (!isController(index)) {
        const bool twoLines = index.column() == PortEditorModel::TickColumn && hasSecondLine(index);
        return {option.rect.width(), twoLines ? twoLinePortRowHeight : portRowHeight};
    }
    // Name and PCI identity always, then the device name and the template note where there are.
    int lines = 2;
    for (int role : {int(PortEditorModel::UsbDeviceNameRole), int(PortEditorModel::PortSourceNoteRole)})
        lines += index.data(role).toString().isEmpty() ? 0 : 1;
    const int height = QFontMetrics(style::subheadlineFont()).height()
        + (lines - 1) * (QFontMetrics(style::captionFont()).height() + 2) + 2 * cardPadding;
    return {option.rect.width(), height + (index.row() > 0 ? PortRowDelegate::cardSpacing : 0)};
}

QWidget* PortRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    if (index.column() != PortEditorModel::NoteColumn)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("noteEditor"));
    editor->setPlaceholderText(QStringLiteral("Note, such as front left, USB-C"));
    editor->setAccessibleName(index.data(Qt::AccessibleTextRole).toString());
    editor->setFont(style::caption2Font());
    return editor;
}

// Wider than the note's cell, over its neighbours, so a note is typed whole.
void PortRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    if (index.column() != PortEditorModel::NoteColumn) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    QRect box = option.rect;
    box.setWidth(std::max(box.width(), noteEditorWidth));
    editor->setGeometry(box.adjusted(0, 3, 0, -3));
}

void PortRowDelegate::paintControllerHeader(QPainter* painter, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect card = option.rect.adjusted(0, index.row() > 0 ? PortRowDelegate::cardSpacing : 0, 0, 0);
    const QPalette& palette = option.palette;
    painter->setPen(Qt::NoPen);
    painter->setBrush(palette.color(QPalette::AlternateBase));
    painter->drawRoundedRect(card, 10, 10);
    const QColor text = palette.color(QPalette::Text);
    const QRect inner = card.adjusted(cardPadding, cardPadding, -cardPadding, -cardPadding);

    const bool expanded = option.state & QStyle::State_Open;
    drawChevron(painter,
                QRect(inner.left(), inner.top(), chevronWidth, QFontMetrics(style::subheadlineFont()).height()),
                expanded, style::faded(text, 0.85));

    const int countWidth = paintCounts(painter, inner, index, palette) + 10;

    const int left = inner.left() + chevronWidth + 10;
    const int width = inner.right() - left - countWidth;
    int y = inner.top();
    auto line = [&](const QFont& font, const QColor& colour, const QString& words) {
        const QFontMetrics metrics(font);
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(QRect(left, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(words, Qt::ElideRight, width));
        y += metrics.height() + 2;
    };
    line(style::subheadlineFont(), text, index.data(Qt::DisplayRole).toString());
    line(style::monospaceCaptionFont(), style::faded(text, 0.82),
         index.data(PortEditorModel::PciIdentityRole).toString());
    const QString deviceName = index.data(PortEditorModel::UsbDeviceNameRole).toString();
    if (!deviceName.isEmpty())
        line(style::captionFont(), style::faded(text, 0.72), deviceName);
    const QString note = index.data(PortEditorModel::PortSourceNoteRole).toString();
    if (!note.isEmpty())
        line(style::captionFont(), style::faded(text, 0.82), note);

    if (option.state & QStyle::State_HasFocus) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(palette.color(QPalette::Highlight), 2));
        painter->drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 10, 10);
    }
    painter->restore();
}

} // namespace portsmith
