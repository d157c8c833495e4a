#pragma once

#include "ui/ActionButton.h"

#include <QColor>
#include <QPalette>

namespace portsmith {

// The window's one prominent button ("Generate Portwright.kext"): filled in
// the accent colour, drawn by itself so its text keeps a contrast of at least
// 4.5:1 to its fill in every state, whatever the style would do.
class PrimaryButton : public ActionButton {
    Q_OBJECT

public:
    enum class State { Normal, Hovered, Pressed, Disabled };
    struct Colours {
        QColor fill;
        QColor text;
    };

    PrimaryButton(QAction* action, const QString& objectName, QWidget* parent = nullptr);

    // What the button paints in `state` with `palette`: the accent darkened
    // (or lightened) just enough for the text on it.
    static Colours colours(const QPalette& palette, State state);
    State state() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace portsmith
