#include "ui/PrimaryButton.h"

#include "ui/EditorStyle.h"

#include <QPainter>

#include <algorithm>

namespace portsmith {

namespace {

constexpr double minimumContrast = 4.5;
constexpr int cornerRadius = 8;
constexpr int padding = 12;
constexpr int iconGap = 8;

} // namespace

PrimaryButton::PrimaryButton(QAction* action, const QString& objectName, QWidget* parent)
    : ActionButton(action, objectName, parent)
{
    setAttribute(Qt::WA_Hover);
}

PrimaryButton::Colours PrimaryButton::colours(const QPalette& palette, State state)
{
    if (state == State::Disabled) {
        const QColor fill = palette.color(QPalette::Disabled, QPalette::Button);
        return {fill,
                style::withContrast(palette.color(QPalette::Disabled, QPalette::ButtonText), fill, minimumContrast)};
    }
    const QColor text = palette.color(QPalette::Active, QPalette::HighlightedText);
    const QColor accent =
        style::withContrast(palette.color(QPalette::Active, QPalette::Highlight), text, minimumContrast);
    switch (state) {
    case State::Hovered:
        return {style::withContrast(accent.lighter(110), text, minimumContrast), text};
    case State::Pressed:
        return {accent.darker(120), text};
    case State::Normal:
    case State::Disabled:
        break;
    }
    return {accent, text};
}

PrimaryButton::State PrimaryButton::state() const
{
    if (!isEnabled())
        return State::Disabled;
    if (isDown())
        return State::Pressed;
    if (underMouse())
        return State::Hovered;
    return State::Normal;
}

// Room for the icon and the whole text between the paddings: never elided.
QSize PrimaryButton::sizeHint() const
{
    const int imageWidth = icon().isNull() ? 0 : iconSize().width() + iconGap;
    const int width = 2 * padding + imageWidth + fontMetrics().horizontalAdvance(text());
    const int height = std::max(iconSize().height(), fontMetrics().height()) + 2 * 8;
    return QSize(width, height).expandedTo(minimumSize());
}

QSize PrimaryButton::minimumSizeHint() const
{
    return sizeHint();
}

void PrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Colours colours = PrimaryButton::colours(palette(), state());
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Disabled, the fill is the window's own colour: an outline keeps the shape.
    painter.setPen(state() == State::Disabled ? QPen(palette().color(QPalette::Mid), 1) : QPen(Qt::NoPen));
    painter.setBrush(colours.fill);
    painter.drawRoundedRect(box, cornerRadius, cornerRadius);
    if (hasFocus()) {
        painter.setPen(QPen(colours.text, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(3, 3, -3, -3), cornerRadius - 3, cornerRadius - 3);
    }

    // Icon and text centred together.
    const QPixmap image = icon().pixmap(iconSize(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int imageWidth = image.isNull() ? 0 : iconSize().width() + iconGap;
    const int left = std::max(padding, (width() - imageWidth - textWidth) / 2);
    if (!image.isNull())
        painter.drawPixmap(left, (height() - iconSize().height()) / 2, image);
    painter.setPen(colours.text);
    painter.setFont(font());
    painter.drawText(QRect(left + imageWidth, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace portsmith
