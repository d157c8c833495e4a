#pragma once

#include <QColor>
#include <QFont>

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

} // namespace portsmith::style
