#include "Features/MenuBar/HistoryWindowController.h"

#include "Core/Theme/ClampedText.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZESelector.h"
#include "Features/History/HistoryCard.h"
#include "Features/History/HistoryStore.h"
#include "Features/History/HistoryView.h"
#include "Features/History/HistoryViewModel.h"
#include "Platform/Environment/Environment.h"
#include "support/TestEnvironment.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

// The controller and the shared store live for the whole process, so this
// is one story in order, with the store's folder in a throwaway place.
class TestHistoryWindowController : public QObject {
    Q_OBJECT

private slots:
    void windowIsBuiltOnceAndFollowsTheStore() {
        TestEnvironment environment;
        QTemporaryDir state;
        environment.setVariable(QStringLiteral("XDG_STATE_HOME"), state.path());
        HistoryStore& store = HistoryStore::shared();
        QCOMPARE(store.filePath(), state.filePath(QStringLiteral("Zelto/history.json")));
        store.save(QStringLiteral("older"), QStringLiteral("较早"),
                   QStringLiteral("capture-translation"));
        store.save(QStringLiteral("newer"), std::nullopt, QStringLiteral("capture-ocr"));

        HistoryWindowController::shared().show();
        QPointer<QWidget> window = HistoryWindowController::shared().window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("历史记录"));
        QCOMPARE(window->size(), QSize(800, 550));
        QCOMPARE(window->minimumSize(), QSize(660, 460));
        auto* view = qobject_cast<HistoryView*>(window.data());
        QVERIFY(view != nullptr);

        const auto rowSources = [view] {
            QStringList result;
            for (HistoryCard* card : view->shownCards()) {
                const QString source = card->sourceText()->text();
                result.append(card->isVisible() ? source : QStringLiteral("hidden: ") + source);
            }
            return result;
        };
        QCOMPARE(rowSources(), QStringList({"newer", "older"}));

        // Searching is live, and a record saved meanwhile shows at once.
        QTest::keyClicks(view->searchField(), QStringLiteral("old"));
        QCOMPARE(rowSources(), QStringList({"older"}));
        store.save(QStringLiteral("gold"), std::nullopt, QStringLiteral("direct-ai"));
        QCOMPARE(rowSources(), QStringList({"gold", "older"}));

        // The delete button removes the record from the store.
        ZEIconButton* remove = view->shownCards().first()->deleteButton();
        QCOMPARE(remove->accessibleName(), QStringLiteral("删除"));
        remove->click();
        QCOMPARE(rowSources(), QStringList({"older"}));
        QCOMPARE(store.records().size(), 2);
        // The chosen filter is view state too.
        view->filterBar()->button(2)->click();
        QCOMPARE(view->viewModel().selectedType(), QStringLiteral("translation"));

        // Closed and shown again: the same window, where it was, search kept.
        window->move(window->pos() + QPoint(40, 30));
        const QPoint position = window->pos();
        QVERIFY(window->close());
        QVERIFY(!window.isNull());
        HistoryWindowController::shared().show();
        QCOMPARE(HistoryWindowController::shared().window(), window.data());
        QCOMPARE(window->pos(), position);
        QCOMPARE(view->searchField()->text(), QStringLiteral("old"));
        QCOMPARE(view->viewModel().searchText(), QStringLiteral("old"));
        QCOMPARE(view->filterBar()->currentIndex(), 2);
        QCOMPARE(rowSources(), QStringList({"older"}));

        store.clear();
        QVERIFY(view->shownCards().isEmpty());
    }
};

QTEST_MAIN(TestHistoryWindowController)
#include "tst_historywindowcontroller.moc"
