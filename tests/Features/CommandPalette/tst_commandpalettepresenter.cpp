#include "Features/CommandPalette/CommandPalettePresenter.h"

#include "Features/AI/DirectAIView.h"
#include "Features/AI/DirectAIWindowPresenter.h"
#include "Features/CommandPalette/CommandPaletteView.h"
#include "Features/CommandPalette/CommandPaletteViewModel.h"
#include "Features/Translate/InputTranslatePresenter.h"
#include "Features/Translate/InputTranslateView.h"
#include "support/ToastProbe.h"
#include "support/WorkflowHarness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

constexpr int timeout = 10000;

CommandPaletteView* view() {
    QWidget* window = CommandPalettePresenter::shared().window();
    return window ? window->findChild<CommandPaletteView*>() : nullptr;
}

QStringList rowTitles() {
    QStringList titles;
    for (QWidget* row : view()->rows()) {
        titles.append(row->findChildren<QLabel*>().value(0)->text());
    }
    return titles;
}

int highlighted() {
    return view()->highlightedRow();
}

// Text as an input method commits it (QTest types ASCII only).
void type(QWidget* field, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
}

QLabel* emptyNotice() {
    for (QLabel* label : view()->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("没有匹配的命令")) {
            return label;
        }
    }
    return nullptr;
}

} // namespace

class TestCommandPalettePresenter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { WorkflowHarness::sharedHistory(); }

    void cleanup() {
        CommandPalettePresenter::shared().close();
        DirectAIWindowPresenter::shared().close();
        InputTranslatePresenter::shared().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The shortcut toggles: open, closed, and open again from scratch.
    void showToggles() {
        WorkflowHarness harness;
        CommandPalettePresenter& presenter = CommandPalettePresenter::shared();
        presenter.show(*harness.state);
        QPointer<QWidget> first = presenter.window();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->size(), QSize(520, 460));
        QVERIFY(first->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QRect centred(QPoint(), first->size());
        centred.moveCenter(first->screen()->availableGeometry().center());
        QVERIFY((first->geometry().topLeft() - centred.topLeft()).manhattanLength() <= 2);
        QTRY_VERIFY_WITH_TIMEOUT(view()->searchField()->hasFocus(), timeout);
        type(view()->searchField(), QStringLiteral("剪贴板"));
        QCOMPARE(rowTitles(), QStringList({"剪贴板 OCR", "剪贴板翻译"}));

        presenter.show(*harness.state);
        QCOMPARE(presenter.window(), nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!first, timeout);

        presenter.show(*harness.state);
        QVERIFY(presenter.window() && presenter.window()->isVisible());
        QCOMPARE(view()->searchField()->text(), QString());
        QCOMPARE(rowTitles().size(), 12);
    }

    // Esc and the close button close it without running anything.
    void dismissals_data() {
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("Esc") << false;
        QTest::newRow("close button") << true;
    }
    void dismissals() {
        QFETCH(bool, closeButton);
        WorkflowHarness harness;
        ToastProbe toast;
        CommandPalettePresenter::shared().show(*harness.state);
        if (closeButton) {
            QAbstractButton* close = nullptr;
            for (auto* button : view()->findChildren<QAbstractButton*>()) {
                if (button->accessibleName() == QStringLiteral("关闭命令面板")) {
                    close = button;
                }
            }
            QVERIFY(close);
            close->click();
        } else {
            QTest::keyClick(view()->searchField(), Qt::Key_Escape);
        }
        QCOMPARE(CommandPalettePresenter::shared().window(), nullptr);
        QCoreApplication::processEvents();
        QVERIFY(!harness.state->isCapturing());
        QCOMPARE(harness.state->currentActivity(), std::nullopt);
        QCOMPARE(toast.message(), std::nullopt);
    }

    // Typing filters and puts the highlight back on the first row; the
    // arrows move it; Return runs it once the palette is gone.
    void keyboard() {
        WorkflowHarness harness;
        ToastProbe toast;
        CommandPalettePresenter::shared().show(*harness.state);
        QLineEdit* field = view()->searchField();
        QCOMPARE(highlighted(), 0);
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(highlighted(), 2);
        QTest::keyClick(field, Qt::Key_Up);
        QCOMPARE(highlighted(), 1);

        QTest::keyClicks(field, QStringLiteral("ocr"));
        QCOMPARE(rowTitles(), QStringList({"截图 OCR", "静默截图 OCR", "剪贴板 OCR"}));
        QCOMPARE(highlighted(), 0);
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(highlighted(), 2);
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(highlighted(), 0);

        // Nothing matches: the notice alone; Return runs nothing.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("zzz"));
        QVERIFY(view()->rows().isEmpty());
        QVERIFY(emptyNotice() && emptyNotice()->isVisible());
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(CommandPalettePresenter::shared().window());

        field->selectAll();
        type(field, QStringLiteral("剪贴板"));
        QVERIFY(!emptyNotice()->isVisible());
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(CommandPalettePresenter::shared().window(), nullptr);
        QCOMPARE(toast.message(), QStringLiteral("剪贴板中没有可翻译的文本或图片。"));
    }

    // A command runs after the palette is off the screen; a window it opens
    // is the one in front.
    void commandRunsAfterThePaletteCloses() {
        WorkflowHarness harness;
        ToastProbe toast;
        CommandPalettePresenter::shared().show(*harness.state);
        QPointer<QWidget> palette = CommandPalettePresenter::shared().window();
        QTest::keyClicks(view()->searchField(), QStringLiteral("AskFlow"));
        QTest::keyClick(view()->searchField(), Qt::Key_Return);
        QVERIFY(!palette || !palette->isVisible());
        DirectAIPanel* chat = DirectAIWindowPresenter::shared().panel();
        QVERIFY(chat && chat->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), chat, timeout);
    }

    // The pointer resting on a row highlights it; a click runs the clicked
    // row, whichever is highlighted.
    void pointer() {
        WorkflowHarness harness;
        ToastProbe toast;
        CommandPalettePresenter::shared().show(*harness.state);
        QWidget* rowWidget = view()->rows().at(9);
        QEnterEvent enter(QPointF(5, 5), rowWidget->mapTo(rowWidget->window(), QPointF(5, 5)),
                          rowWidget->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(rowWidget, &enter);
        QCOMPARE(highlighted(), 9);

        QTest::mouseClick(view()->rows().at(10), Qt::LeftButton);
        QCOMPARE(CommandPalettePresenter::shared().window(), nullptr);
        QCOMPARE(toast.message(), QStringLiteral("剪贴板中没有可翻译的文本或图片。"));
    }

    // Another window taking the focus closes the palette.
    void losingTheFocusCloses() {
        WorkflowHarness harness;
        CommandPalettePresenter::shared().show(*harness.state);
        QPointer<QWidget> palette = CommandPalettePresenter::shared().window();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), palette.data(), timeout);
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(CommandPalettePresenter::shared().window(), nullptr, timeout);
        QVERIFY(!palette || !palette->isVisible());
    }
};

QTEST_MAIN(TestCommandPalettePresenter)
#include "tst_commandpalettepresenter.moc"
