/*
 * Times a program's start from inside its own process. An event filter on the application object
 * picks the first paint in a visible window that is not a tooltip, and a flag makes it act once.
 * Two timers follow, one to get past the paint pass and one to let memory settle before the peak
 * is read and the program quits. Both need a running event loop.
 */
#include "FirstPaintProbe.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>

namespace tessaroute::bench {

namespace {

// Wall-clock time, since the launch time it is compared with was taken by another process.
double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Turns a line such as "VmHWM:  51200 kB" into 51200; -1 means the file or the line is not there.
long peakResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
    // A /proc file has no size, so it is read whole rather than up to its end.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

class Probe : public QObject {
  public:
    explicit Probe(QObject* parent) : QObject(parent) {}

    // Returns false on every path, so the program still handles each event itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done_ || event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (!window->isVisible() || window->windowType() == Qt::ToolTip) return false;
        // Set before the timer runs, or further paints in the same pass would each start a report.
        done_ = true;
        // Runs once the paint pass that holds this event has been flushed to the display server.
        QTimer::singleShot(0, this, [this, window] { report(window->size()); });
        return false;
    }

  private:
    void report(QSize size) {
        const double painted = nowSeconds();
        const double launched = qEnvironmentVariable("TESSAROUTE_BENCH_LAUNCH").toDouble();
        std::printf("first_paint_ms %.3f\nwindow %dx%d\n", (painted - launched) * 1000.0, size.width(),
                    size.height());
        std::fflush(stdout);
        bool ok = false;
        int settleMs = qEnvironmentVariableIntValue("TESSAROUTE_BENCH_SETTLE_MS", &ok);
        // Covers a variable that is unset or not a number; an explicit 0 is kept.
        if (!ok) settleMs = 1000;
        QTimer::singleShot(settleMs, this, [] {
            std::printf("peak_rss_kb %ld\n", peakResidentKb());
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

    bool done_ = false;
};

}  // namespace

void installFirstPaintProbe() {
    QCoreApplication* app = QCoreApplication::instance();
    // The application object owns the probe and deletes it.
    app->installEventFilter(new Probe(app));
}

}  // namespace tessaroute::bench
