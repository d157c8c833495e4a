#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace portsmith {

// Rows lit for a moment, so the eye finds what just changed: each key (a
// port identifier, or a controller's key) starts at full strength and fades
// out. Only how the list looks; no state of the model's.
class RowFlash : public QObject {
    Q_OBJECT

public:
    static constexpr int durationMilliseconds = 2000;

    explicit RowFlash(QObject* parent = nullptr);

    // Lights the rows of `keys` afresh, with those still lit.
    void start(const QStringList& keys);
    // 1 when just lit, falling to 0 once over.
    double strength(const QString& key) const;
    // The keys lit now.
    QStringList keys() const;

signals:
    // The strengths have moved on: the rows want drawing again.
    void changed();

private:
    void step();

    QHash<QString, QElapsedTimer> m_started;
    QTimer m_timer;
};

} // namespace portsmith
