// The region selection's cost per pointer move: from the move event until
// the overlay's pixels are painted and handed to the platform (the X server
// under xcb), during a drag over a screen of each size, with a still
// picture under the dimming (no compositor, the desktop portal) and
// translucent (a compositor shows the screen through).
//
// Offscreen by default, with one screen of each size (1280 × 800,
// 2400 × 1400, 3840 × 2160). Under xcb (QT_QPA_PLATFORM=xcb) the screen of
// DISPLAY is used, whatever its size, so that flushing to the X server
// counts too; e.g.
//   Xvfb :111 -screen 0 3840x2160x24 &
//   QT_QPA_PLATFORM=xcb DISPLAY=:111 build-bench/bench/bench_captureoverlay
// Figures per move: the time, cpu_ms (the main thread's CPU time) and
// process_cpu_ms (with the threads Qt paints large areas on).
#include "Features/Capture/CaptureOverlayView.h"
#include "Features/Capture/CaptureOverlayWindow.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>

namespace {

double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Something like a desktop: text-sized detail everywhere, so that no
// drawing shortcut for plain colour applies.
QImage desktop(QSize size, double ratio) {
    QImage image(size * ratio, QImage::Format_RGB32);
    image.fill(QColor(236, 238, 242));
    QPainter painter(&image);
    painter.setPen(QColor(40, 44, 52));
    QFont font;
    font.setPixelSize(int(14 * ratio));
    painter.setFont(font);
    const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789 "
                                        "快速的棕色狐狸跳过了懒狗");
    for (int y = int(20 * ratio); y < image.height(); y += int(22 * ratio)) {
        painter.drawText(int(8 * ratio), y, line + line);
    }
    return image;
}

void sendMouse(QWidget* view, QEvent::Type type, QPointF point, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, point, view->mapToGlobal(point), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// Paints what is pending and hands it to the platform.
void flush() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void pointerMove(benchmark::State& state, QScreen* screen, bool still) {
    const QSize size = screen->geometry().size();
    const double ratio = screen->devicePixelRatio();
    QImage picture;
    if (still) {
        picture = desktop(size, ratio);
        picture.setDevicePixelRatio(ratio);
    }
    auto window = std::make_unique<CaptureOverlayWindow>(screen, !still, picture);
    CaptureOverlayView* view = window->overlayView();
    window->present();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        state.SkipWithError("the overlay was never shown");
        return;
    }
    view->setFadeProgress(1);
    // The same drag on every screen: from (400, 300), a selection of about
    // 640 × 400 that grows and shrinks by a few points per move, as a hand
    // moves.
    const QPointF start(400, 300);
    sendMouse(view, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    flush();
    double cpu = 0;
    double processCpu = 0;
    qint64 moves = 0;
    for (auto _ : state) {
        const double phase = double(moves % 120) / 120.0 * 2 * M_PI;
        const QPointF point(start.x() + 640 + 60 * std::sin(phase),
                            start.y() + 400 + 40 * std::cos(phase));
        const double before = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        sendMouse(view, QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton);
        flush();
        cpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
        processCpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
        ++moves;
    }
    const double count = double(std::max<qint64>(moves, 1));
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000 / count);
    // With the painting threads Qt may wake.
    state.counters["process_cpu_ms"] = benchmark::Counter(processCpu * 1000 / count);
    state.SetLabel(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    sendMouse(view, QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
    window->hide();
    flush();
}

} // namespace

int main(int argc, char** argv) {
    static QTemporaryDir folder;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QString path = folder.filePath(QStringLiteral("screens.json"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"screens": [
                {"name": "small", "x": 0, "y": 0, "width": 1280, "height": 800, "dpr": 1},
                {"name": "medium", "x": 1280, "y": 0, "width": 2400, "height": 1400, "dpr": 1},
                {"name": "large", "x": 3680, "y": 0, "width": 3840, "height": 2160, "dpr": 1}]})");
            file.close();
        }
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    }
    QApplication app(argc, argv);
    for (QScreen* screen : QGuiApplication::screens()) {
        const QSize size = screen->geometry().size();
        const std::string name =
            QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString();
        for (const bool still : {true, false}) {
            benchmark::RegisterBenchmark(
                ("pointerMove/" + name + (still ? "/still" : "/translucent")).c_str(),
                [screen, still](benchmark::State& state) { pointerMove(state, screen, still); })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
