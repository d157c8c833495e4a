#include "ui/EditorStyle.h"

#include <QFontDatabase>

namespace portsmith::style {

namespace {

QFont sized(QFont font, int pixels, QFont::Weight weight = QFont::Normal)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QFont systemFont()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

QFont fixedFont()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

} // namespace

QFont titleFont()
{
    return sized(systemFont(), 20, QFont::Bold);
}

QFont headlineFont()
{
    return sized(systemFont(), 14, QFont::Bold);
}

QFont subheadlineFont()
{
    return sized(systemFont(), 13, QFont::DemiBold);
}

QFont calloutFont()
{
    return sized(systemFont(), 13, QFont::DemiBold);
}

QFont captionFont()
{
    return sized(systemFont(), 12);
}

QFont caption2Font()
{
    return sized(systemFont(), 11);
}

QFont monospaceCaptionFont(bool semibold)
{
    return sized(fixedFont(), 12, semibold ? QFont::DemiBold : QFont::Normal);
}

QFont monospaceCaption2Font()
{
    return sized(fixedFont(), 11);
}

QColor faded(QColor colour, double opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

} // namespace portsmith::style
