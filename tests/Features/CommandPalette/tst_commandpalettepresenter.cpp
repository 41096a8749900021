#include "Features/CommandPalette/CommandPalettePresenter.h"

#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/FloatingPanel.h"
#include "Core/Theme/SlidingHighlight.h"
#include "Features/AI/DirectAIView.h"
#include "Features/AI/DirectAIWindowPresenter.h"
#include "Features/CommandPalette/CommandPaletteView.h"
#include "Features/CommandPalette/CommandPaletteViewModel.h"
#include "Features/Translate/InputTranslatePresenter.h"
#include "Features/Translate/InputTranslateView.h"
#include "support/FakeSystemAppearance.h"
#include "support/TestEnvironment.h"
#include "support/ToastProbe.h"
#include "support/WidgetRendering.h"
#include "support/WorkflowHarness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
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

// The pointer arriving over a row at a global position, as the window
// system reports it (also when the row slides under a resting pointer).
void pointerEnters(QWidget* row, const QPoint& global) {
    const QPointF local = row->mapFromGlobal(QPointF(global));
    QEnterEvent enter(local, row->mapTo(row->window(), local), QPointF(global));
    QApplication::sendEvent(row, &enter);
}

QPoint middleOf(QWidget* row) {
    return row->mapToGlobal(row->rect().center());
}

void settleHighlight() {
    QTRY_VERIFY_WITH_TIMEOUT(!view()->highlight().isGliding(), timeout);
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
        pointerEnters(view()->rows().at(5), middleOf(view()->rows().at(5)));
        QCOMPARE(highlighted(), 5);

        QTest::mouseClick(view()->rows().at(10), Qt::LeftButton);
        QCOMPARE(CommandPalettePresenter::shared().window(), nullptr);
        QCOMPARE(toast.message(), QStringLiteral("剪贴板中没有可翻译的文本或图片。"));
    }

    // Esc closes wherever the focus is inside the palette, and runs nothing.
    void escapeFromAnywhere_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("search field") << "field";
        QTest::newRow("close button") << "close";
        QTest::newRow("a row") << "row";
        QTest::newRow("the panel") << "panel";
    }
    void escapeFromAnywhere() {
        QFETCH(QString, target);
        WorkflowHarness harness;
        ToastProbe toast;
        CommandPalettePresenter::shared().show(*harness.state);
        QPointer<CommandPalettePanel> panel = CommandPalettePresenter::shared().window();
        QWidget* receiver = panel;
        if (target == QStringLiteral("field")) {
            receiver = view()->searchField();
        } else if (target == QStringLiteral("row")) {
            receiver = view()->rows().at(3);
        } else if (target == QStringLiteral("close")) {
            for (auto* button : view()->findChildren<QAbstractButton*>()) {
                if (button->accessibleName() == QStringLiteral("关闭命令面板")) {
                    receiver = button;
                }
            }
            // Reached from the field with Tab.
            receiver->setFocus(Qt::TabFocusReason);
        }
        QTest::keyClick(receiver, Qt::Key_Escape);
        QCOMPARE(CommandPalettePresenter::shared().window(), nullptr);
        QCoreApplication::processEvents();
        QCOMPARE(toast.message(), std::nullopt);
        QVERIFY(!harness.state->isCapturing());
    }

    // The panel's own Esc is consumed even when nobody listens.
    void panelConsumesEscape() {
        CommandPalettePanel panel;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&panel, &escape);
        QVERIFY(escape.isAccepted());
        int asked = 0;
        panel.requestClose = [&asked] {
            ++asked;
        };
        QTest::keyClick(&panel, Qt::Key_Escape);
        QCOMPARE(asked, 1);
    }

    // Typing while the pointer rests over the list puts the highlight on
    // the first row, although other rows slide under the pointer.
    void typingUnderARestingPointer() {
        WorkflowHarness harness;
        CommandPalettePresenter::shared().show(*harness.state);
        const QPoint resting = middleOf(view()->rows().at(2));
        pointerEnters(view()->rows().at(2), resting);
        QCOMPARE(highlighted(), 2);

        QTest::keyClicks(view()->searchField(), QStringLiteral("o"));
        QCOMPARE(highlighted(), 0);
        // The row now under the pointer is told so; the pointer did not move.
        QWidget* under = view()->rows().value(2);
        QVERIFY(under != nullptr);
        pointerEnters(under, resting);
        QCOMPARE(highlighted(), 0);

        // Moving it does select.
        pointerEnters(under, resting + QPoint(3, 0));
        QCOMPARE(highlighted(), 2);
    }

    // A command keeps its row while the query filters around it.
    void rowsKeepTheirIdentity() {
        WorkflowHarness harness;
        CommandPalettePresenter::shared().show(*harness.state);
        QPointer<QWidget> clipboardOCR = view()->rows().at(9);
        QTest::keyClicks(view()->searchField(), QStringLiteral("ocr"));
        QCOMPARE(rowTitles(), QStringList({"截图 OCR", "静默截图 OCR", "剪贴板 OCR"}));
        QCOMPARE(view()->rows().at(2), clipboardOCR.data());
        QTest::keyClick(view()->searchField(), Qt::Key_Backspace);
        QTest::keyClick(view()->searchField(), Qt::Key_Backspace);
        QTest::keyClick(view()->searchField(), Qt::Key_Backspace);
        QCOMPARE(view()->rows().size(), 12);
        QCOMPARE(view()->rows().at(9), clipboardOCR.data());
    }

    // Coming back from a query that matched nothing: every row is laid out
    // whole again, one pitch apart, and a click at a row's place runs that
    // row.
    void rowsAfterAnEmptyQuery() {
        WorkflowHarness harness;
        CommandPalettePresenter::shared().show(*harness.state);
        QWidget* palette = CommandPalettePresenter::shared().window();
        QVERIFY(QTest::qWaitForWindowExposed(palette));
        QTest::keyClicks(view()->searchField(), QStringLiteral("zz"));
        QVERIFY(view()->rows().isEmpty());
        QVERIFY(emptyNotice()->isVisible());
        // The empty notice laid out and drawn before the query is cleared.
        QTest::qWait(50);
        QTest::keyClick(view()->searchField(), Qt::Key_Backspace);
        QTest::keyClick(view()->searchField(), Qt::Key_Backspace);
        QCoreApplication::processEvents();

        const QList<QWidget*> rows = view()->rows();
        QCOMPARE(rows.size(), 12);
        const int pitch = CommandPaletteView::rowHeight + CommandPaletteView::rowSpacing;
        const int top = CommandPaletteView::searchRowHeight + CommandPaletteView::listTopPadding;
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows.at(i)->height(), CommandPaletteView::rowHeight);
            QCOMPARE(rows.at(i)->mapTo(view(), QPoint()).y(), top + i * pitch);
        }

        // The AskFlow row, hit where it is drawn.
        const int askFlow = int(rowTitles().indexOf(QStringLiteral("AskFlow")));
        QVERIFY(askFlow >= 0);
        const QPoint place(CommandPaletteView::width / 2,
                           top + askFlow * pitch + CommandPaletteView::rowHeight / 2);
        QWidget* hit = view()->childAt(place);
        while (hit != nullptr && !rows.contains(hit)) {
            hit = hit->parentWidget();
        }
        QVERIFY(hit != nullptr);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(view(), place));
        DirectAIPanel* chat = DirectAIWindowPresenter::shared().panel();
        QVERIFY(chat && chat->isVisible());
        QVERIFY(!InputTranslatePresenter::shared().window() ||
                !InputTranslatePresenter::shared().window()->isVisible());
    }

    // The pointer makes the highlight glide; a new row mid-glide turns it
    // from where it is drawn; the keyboard moves it at once.
    void highlightGlides() {
        WorkflowHarness harness;
        CommandPalettePresenter::shared().show(*harness.state);
        QCOMPARE(view()->highlightRect(), QRectF(view()->rows().at(0)->geometry()));

        pointerEnters(view()->rows().at(5), middleOf(view()->rows().at(5)));
        QVERIFY(view()->highlight().isGliding());
        QCOMPARE(view()->highlight().glideMilliseconds(),
                 Theme::Motion::tab.durationMilliseconds());
        QTRY_VERIFY_WITH_TIMEOUT(view()->highlightRect().top() > view()->rows().at(2)->y(),
                                 timeout);
        const QRectF reached = view()->highlightRect();
        pointerEnters(view()->rows().at(1), middleOf(view()->rows().at(1)));
        QVERIFY(qAbs(view()->highlightRect().top() - reached.top()) < 4.0);
        settleHighlight();
        QCOMPARE(view()->highlightRect(), QRectF(view()->rows().at(1)->geometry()));

        QTest::keyClick(view()->searchField(), Qt::Key_Down);
        QVERIFY(!view()->highlight().isGliding());
        QCOMPARE(view()->highlightRect(), QRectF(view()->rows().at(2)->geometry()));
    }

    void reducedMotionGlide() {
        ScopedFakeAppearance appearance;
        appearance->setReduceMotion(true);
        WorkflowHarness harness;
        CommandPalettePresenter::shared().show(*harness.state);
        pointerEnters(view()->rows().at(4), middleOf(view()->rows().at(4)));
        QCOMPARE(view()->highlight().glideMilliseconds(), 120);
    }

    // The arrows bring the selected row into view; Return runs the row the
    // user sees highlighted.
    void selectionIsKeptInView() {
        WorkflowHarness harness;
        ToastProbe toast;
        CommandPalettePresenter::shared().show(*harness.state);
        const auto inView = [](QWidget* row) {
            QScrollArea* scroll = view()->scrollArea();
            const QRect onViewport(row->mapTo(scroll->viewport(), QPoint()), row->size());
            return scroll->viewport()->rect().contains(onViewport);
        };
        QVERIFY(!inView(view()->rows().at(11)));
        for (int i = 0; i < 11; ++i) {
            QTest::keyClick(view()->searchField(), Qt::Key_Down);
            QVERIFY2(inView(view()->rows().at(highlighted())), qPrintable(QString::number(i)));
        }
        QCOMPARE(highlighted(), 11);
        QTest::keyClick(view()->searchField(), Qt::Key_Up);
        QTest::keyClick(view()->searchField(), Qt::Key_Down);
        QVERIFY(inView(view()->rows().at(11)));
        QTest::keyClick(view()->searchField(), Qt::Key_Return);
        QCOMPARE(CommandPalettePresenter::shared().window(), nullptr);
        QCOMPARE(toast.message(), QStringLiteral("还没有识别或翻译结果"));

        // Back up to the first row, also at once.
        CommandPalettePresenter::shared().show(*harness.state);
        for (int i = 0; i < 11; ++i) {
            QTest::keyClick(view()->searchField(), Qt::Key_Down);
        }
        for (int i = 0; i < 11; ++i) {
            QTest::keyClick(view()->searchField(), Qt::Key_Up);
        }
        QVERIFY(inView(view()->rows().at(0)));
    }

    // Whole rows only: the list ends after the last row it can show whole.
    void listShowsWholeRows() {
        WorkflowHarness harness;
        CommandPalettePresenter::shared().show(*harness.state);
        QScrollArea* scroll = view()->scrollArea();
        const int pitch = CommandPaletteView::rowHeight + CommandPaletteView::rowSpacing;
        const int rowsArea = scroll->viewport()->height() - CommandPaletteView::listTopPadding -
                             CommandPaletteView::listBottomPadding + CommandPaletteView::rowSpacing;
        QCOMPARE(rowsArea % pitch, 0);
        QVERIFY(rowsArea / pitch >= 8);
        QVERIFY(scroll->geometry().bottom() < CommandPaletteView::height);
        // It opens at the top, the first row whole under the search row.
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        QCOMPARE(view()->rows().at(0)->mapTo(view(), QPoint()).y(),
                 CommandPaletteView::searchRowHeight + CommandPaletteView::listTopPadding);
    }

    // A shadow exactly in the dark appearance, decided at each opening.
    void shadowOnlyInTheDark_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void shadowOnlyInTheDark() {
        QFETCH(bool, dark);
        ScopedFakeAppearance appearance;
        appearance->setCompositor(true, false);
        AppearanceManager::apply(dark ? AppAppearanceMode::dark : AppAppearanceMode::light);
        WorkflowHarness harness;
        CommandPalettePresenter::shared().show(*harness.state);
        QWidget* panel = CommandPalettePresenter::shared().window();
        auto* shape = panel->findChild<FloatingPanel*>();
        QVERIFY(shape != nullptr);
        QCOMPARE(shape->showsShadow(), dark);
        QCOMPARE(view()->size(), QSize(CommandPaletteView::width, CommandPaletteView::height));
        QCOMPARE(view()->graphicsEffect() != nullptr, dark);
        QVERIFY(panel->testAttribute(Qt::WA_TranslucentBackground));
        AppearanceManager::apply(AppAppearanceMode::system);
    }

    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("name");
        QTest::newRow("light") << false << QString() << "all-light";
        QTest::newRow("dark") << true << QString() << "all-dark";
        QTest::newRow("filter, light") << false << "剪贴板"
                                       << "filter-light";
        QTest::newRow("filter, dark") << true << "剪贴板"
                                      << "filter-dark";
        QTest::newRow("no match, light") << false << "zzz"
                                         << "no-match-light";
        QTest::newRow("no match, dark") << true << "zzz"
                                        << "no-match-dark";
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(QString, query);
        QFETCH(QString, name);
        AppearanceManager::apply(dark ? AppAppearanceMode::dark : AppAppearanceMode::light);
        WorkflowHarness harness;
        CommandPalettePresenter::shared().show(*harness.state);
        type(view()->searchField(), query);
        if (query.isEmpty()) {
            QTest::keyClick(view()->searchField(), Qt::Key_Down);
        }
        const QImage image = renderWidget(*view(), Qt::transparent);
        QVERIFY(image.save(testOutputDirectory() + QStringLiteral("/command-palette-") + name +
                           QStringLiteral(".png")));
        // The rounded face: the corner is left transparent.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
        AppearanceManager::apply(AppAppearanceMode::system);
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
