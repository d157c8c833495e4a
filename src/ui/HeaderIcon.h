#pragma once

#include <QIcon>
#include <QWidget>

namespace portsmith {

// The header's 60 x 60 icon: a rounded translucent tile with the
// application's image fitted into 48 x 48 on top. Static; its accessible
// name is "Portsmith". An empty icon leaves the tile empty.
class HeaderIcon : public QWidget {
    Q_OBJECT

public:
    explicit HeaderIcon(const QIcon& icon, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_icon;
};

} // namespace portsmith
