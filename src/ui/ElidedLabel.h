#pragma once

#include <QLabel>

namespace portsmith {

// One line of text that never overlaps its neighbours: it asks for room
// for all of it, and where a layout gives it less all the same, it shows the
// start with "…" and the whole text as its tooltip.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    bool isElided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();
};

} // namespace portsmith
