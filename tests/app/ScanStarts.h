#pragma once

#include "app/CollectorModel.h"

#include <QElapsedTimer>
#include <QObject>

namespace portsmith::test {

// Counts a model's scans as they start and notes when the last one started,
// in milliseconds of its own clock.
class ScanStarts {
public:
    explicit ScanStarts(CollectorModel& model)
    {
        QObject::connect(&model, &CollectorModel::isScanningUSBChanged, &model, [this, &model] {
            if (model.isScanningUSB()) {
                ++count;
                lastStart = m_clock.elapsed();
            }
        });
        m_clock.start();
    }
    qint64 now() const { return m_clock.elapsed(); }

    int count = 0;
    qint64 lastStart = -1;

private:
    QElapsedTimer m_clock;
};

} // namespace portsmith::test
