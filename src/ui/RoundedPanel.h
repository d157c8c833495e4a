#pragma once

#include <QPalette>
#include <QWidget>

namespace portsmith {

// A plain widget drawn as a rounded rectangle in one colour of its palette:
// the editor card, the empty-list hint, the header tile's background.
class RoundedPanel : public QWidget {
    Q_OBJECT

public:
    RoundedPanel(QPalette::ColorRole fill, int radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPalette::ColorRole m_fill;
    int m_radius;
};

} // namespace portsmith
