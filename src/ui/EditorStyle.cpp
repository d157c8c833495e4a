#include "ui/EditorStyle.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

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

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor withContrast(const QColor& colour, const QColor& background, double minimum)
{
    // Towards black on a light background, towards white on a dark one;
    // the far end always reaches 4.5 against any background.
    const bool darken = luminance(background) > 0.18;
    const QColor end = darken ? QColor(Qt::black) : QColor(Qt::white);
    for (int step = 0; step <= 100; ++step) {
        const double t = step / 100.0;
        const QColor mixed = QColor::fromRgbF(float(colour.redF() + (end.redF() - colour.redF()) * t),
                                              float(colour.greenF() + (end.greenF() - colour.greenF()) * t),
                                              float(colour.blueF() + (end.blueF() - colour.blueF()) * t));
        if (contrastRatio(mixed, background) >= minimum)
            return mixed;
    }
    return end;
}

QColor warningText(const QColor& background)
{
    return withContrast(QColor(255, 149, 0), background);
}

} // namespace portsmith::style
