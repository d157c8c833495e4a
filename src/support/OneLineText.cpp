#include "support/OneLineText.h"

namespace portsmith {

QString oneLineText(const QString& text)
{
    QString line = text;
    for (QChar& character : line) {
        if (character.category() == QChar::Other_Control || character == QChar::LineSeparator
            || character == QChar::ParagraphSeparator)
            character = QLatin1Char(' ');
    }
    return line;
}

} // namespace portsmith
