#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace portsmith::style {

// Text sizes of the window in device-independent pixels, and the ways of
// drawing secondary text, so every part of the window uses the same ones.
QFont titleFont();       // window title: 20, bold
QFont headlineFont();    // card titles
QFont subheadlineFont(); // controller names, semibold
QFont calloutFont();     // the status word, semibold
QFont captionFont();
QFont caption2Font();
QFont monospaceCaptionFont(bool semibold = false);
QFont monospaceCaption2Font();

// `colour` drawn at `opacity` (0..1).
QColor faded(QColor colour, double opacity);

// The contrast ratio of two opaque colours as accessibility guidelines
// define it, 1 (same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);
// `colour`, darkened or lightened (away from `background`) as little as
// needed for at least `minimum` contrast against it.
QColor withContrast(const QColor& colour, const QColor& background, double minimum = 4.5);

// `from` moved `amount` (0..1) of the way towards `to`.
QColor mixed(const QColor& from, const QColor& to, double amount);

// Text that warns, readable on `background`.
QColor warningText(const QColor& background);
// The look of a field that asks for input: its background washed with the
// warning colour, its placeholder in readable warning text.
QPalette needsInputPalette(QPalette palette);

} // namespace portsmith::style
