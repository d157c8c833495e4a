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

const QColor warningColour{255, 149, 0};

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
        const QColor candidate = mixed(colour, end, step / 100.0);
        if (contrastRatio(candidate, background) >= minimum)
            return candidate;
    }
    return end;
}

QColor mixed(const QColor& from, const QColor& to, double amount)
{
    auto channel = [amount](float a, float b) { return float(a + (b - a) * amount); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()));
}

QColor warningText(const QColor& background)
{
    return withContrast(warningColour, background);
}

QPalette needsInputPalette(QPalette palette)
{
    const QColor base = mixed(palette.color(QPalette::Base), warningColour, 0.16);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::PlaceholderText, warningText(base));
    return palette;
}

} // namespace portsmith::style
