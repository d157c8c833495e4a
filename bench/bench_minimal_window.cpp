// The floor of the window's start: a Qt window holding a list of ports,
// nothing else. Writes "first frame" on standard error once the list has
// been painted, then quits.
//
//   QT_QPA_PLATFORM=offscreen portsmith_bench_minimal_window

#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

// Quits after the first paint of the object it watches.
class FirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, qApp, [] {
                std::fputs("first frame\n", stderr);
                std::fflush(stderr);
                QApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* list = new QListWidget;
    for (int port = 1; port <= 26; ++port)
        list->addItem(
            QStringLiteral("HS%1  port %2  0 (USB2)  No active device").arg(port, 2, 10, QLatin1Char('0')).arg(port));
    layout->addWidget(list);
    FirstPaint watcher;
    list->viewport()->installEventFilter(&watcher);
    window.resize(900, 680);
    window.show();
    return QApplication::exec();
}
