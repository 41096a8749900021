// A second process that shows one of Zelto's panels the way the
// application does, for tests that look at it from outside (a compositor's
// window list, a screenshot). Once the panel is up it writes "shown WxH"
// (its window's size in logical pixels) on stdout, and stays until stdin
// closes. "plain" is an ordinary window without a size of its own; "text"
// one with a line of 30-pixel black text on white, whose rectangle in the
// window it adds ("text X,Y,W,H").
//
//   zelto_test_panels palette|chat|result|card|toast|plain
//   zelto_test_panels text "the line"
#include "Core/AppIdentity.h"
#include "Core/AppState.h"
#include "Core/Theme/AppearanceManager.h"
#include "Features/AI/DirectAIWindowPresenter.h"
#include "Features/CommandPalette/CommandPalettePresenter.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Result/ResultWindowPresenter.h"
#include "Features/Selection/MiniPopoverPresenter.h"
#include "Features/Toast/ToastWindow.h"
#include "Features/Translate/TranslationService.h"
#include "Services/AppConfig.h"
#include "support/FakeOCREngine.h"

#include "UntilInputCloses.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setDesktopFileName(QString::fromLatin1(AppIdentity::applicationId));
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QApplication::arguments();
    const QString panel = arguments.value(1);

    const QPoint textOrigin(40, 60);
    QRect textRect;
    // As start-up does: ZELTO_APPEARANCE, else the saved one, else light.
    AppearanceManager::apply(AppConfig::appearanceMode());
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
    } else if (panel == QLatin1String("text")) {
        auto* page = new QLabel(arguments.value(2));
        QFont font = page->font();
        font.setPixelSize(30);
        page->setFont(font);
        page->setStyleSheet(QStringLiteral("QLabel { background: white; color: black; }"));
        page->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        page->setContentsMargins(textOrigin.x(), textOrigin.y(), 0, 0);
        page->resize(800, 300);
        page->show();
        textRect = QRect(textOrigin, QFontMetrics(font).size(Qt::TextSingleLine, page->text()));
    } else {
        std::fprintf(stderr, "usage: zelto_test_panels palette|chat|result|card|toast|plain\n"
                             "       zelto_test_panels text LINE\n");
        return 2;
    }
    QTimer::singleShot(0, [textRect] {
        QSize size;
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && !window->windowFlags().testFlag(Qt::ToolTip)) {
                size = window->size();
            }
        }
        if (textRect.isValid()) {
            std::printf("shown %dx%d text %d,%d,%d,%d\n", size.width(), size.height(), textRect.x(),
                        textRect.y(), textRect.width(), textRect.height());
        } else {
            std::printf("shown %dx%d\n", size.width(), size.height());
        }
        std::fflush(stdout);
    });

    return runUntilInputCloses(app);
}
