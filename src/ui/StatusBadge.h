#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace portsmith {

// What the badge says: the word and the colour of its dot.
struct BadgeState {
    QString word;
    QColor dot;
};

// "Running" (orange) while a run is under way, "Failed" (red) after a run
// that ended without a ZIP, "Ready" (grey) while there is no ZIP,
// "Completed" (green) after one.
BadgeState badgeState(bool isRunning, bool lastRunFailed, const QString& lastZipURL, const QColor& secondary);

inline const QColor badgeOrange{255, 149, 0};
inline const QColor badgeGreen{52, 199, 89};
inline const QColor badgeRed{255, 59, 48};

// The status badge of the header: a dot and a word on a capsule.
class StatusBadge : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString word READ word)
    Q_PROPERTY(QColor dotColor READ dotColor)

public:
    explicit StatusBadge(QWidget* parent = nullptr);

    void show(bool isRunning, bool lastRunFailed, const QString& lastZipURL);
    QString word() const;
    QColor dotColor() const { return m_dot; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_word;
    QColor m_dot;
};

} // namespace portsmith
