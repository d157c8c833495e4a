#pragma once

#include <QPointer>
#include <QWidget>

class QPlainTextEdit;

namespace portsmith {

class CollectorModel;

// The activity log in a window of its own (View > Activity Log): the
// model's log as it grows, read-only and selectable, and a Copy button. The
// main window shows no log; this shows nothing else.
class ActivityLogWindow : public QWidget {
    Q_OBJECT

public:
    explicit ActivityLogWindow(QWidget* parent);

    // Shows the log of `model` from now on, in place of any other's.
    void follow(const CollectorModel& model);
    QString text() const;

private:
    void takeNewLines();
    void copyAll();

    QPointer<const CollectorModel> m_model;
    QMetaObject::Connection m_following;
    QPlainTextEdit* m_text;
    qsizetype m_shown = 0; // characters of the log shown so far
};

} // namespace portsmith
