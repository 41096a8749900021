// A second process that shows one of Zelto's panels the way the
// application does, for tests that look at it from outside (a compositor's
// window list, a screenshot). Once the panel is up it writes "shown WxH"
// (its window's size in logical pixels) on stdout, and stays until stdin
// closes. "plain" is an ordinary window without a size of its own.
//
//   zelto_test_panels palette|chat|result|card|toast|plain
#include "Core/AppIdentity.h"
#include "Core/AppState.h"
#include "Features/AI/DirectAIWindowPresenter.h"
#include "Features/CommandPalette/CommandPalettePresenter.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Result/ResultWindowPresenter.h"
#include "Features/Selection/MiniPopoverPresenter.h"
#include "Features/Toast/ToastWindow.h"
#include "Features/Translate/TranslationService.h"
#include "support/FakeOCREngine.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <unistd.h>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setDesktopFileName(QString::fromLatin1(AppIdentity::applicationId));
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QApplication::arguments();
    const QString panel = arguments.value(1);

    AppState state(std::make_shared<FakeOCREngine>(), TranslationService());
    if (panel == QLatin1String("palette")) {
        CommandPalettePresenter::shared().show(state);
    } else if (panel == QLatin1String("chat")) {
        DirectAIWindowPresenter::shared().show();
    } else if (panel == QLatin1String("result")) {
        ResultWindowPresenter::shared().show(QStringLiteral("Meeting moved to Friday"),
                                             QStringLiteral("会议改到周五"));
    } else if (panel == QLatin1String("card")) {
        MiniPopoverPresenter::shared().show(QStringLiteral("Meeting moved to Friday"));
    } else if (panel == QLatin1String("toast")) {
        ToastWindow::show(QStringLiteral("识别结果已复制"), QStringLiteral("checkmark"));
    } else if (panel == QLatin1String("plain")) {
        auto* window = new QWidget;
        window->resize(400, 300);
        window->show();
    } else {
        std::fprintf(stderr, "usage: zelto_test_panels palette|chat|result|card|toast|plain\n");
        return 2;
    }
    QTimer::singleShot(0, [] {
        QSize size;
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && !window->windowFlags().testFlag(Qt::ToolTip)) {
                size = window->size();
            }
        }
        std::printf("shown %dx%d\n", size.width(), size.height());
        std::fflush(stdout);
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QApplication::quit();
        }
    });
    return app.exec();
}
