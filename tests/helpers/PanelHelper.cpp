// A second process that shows one of Zelto's panels the way the
// application does, for tests that look at it from outside (a compositor's
// window list, a screenshot). It writes "shown" on stdout once the panel is
// up and stays until stdin closes.
//
//   zelto_test_panels palette|chat|result|card|toast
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
    } else {
        std::fprintf(stderr, "usage: zelto_test_panels palette|chat|result|card|toast\n");
        return 2;
    }
    QTimer::singleShot(0, [] {
        std::printf("shown\n");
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
