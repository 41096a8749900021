// Every message box the application opens shows its whole title and its
// whole text: wide enough for a window manager to draw the title beside
// its frame buttons, and no label cut.

#include "Core/Theme/MessageBoxes.h"

#include "Core/Theme/ZEButton.h"
#include "Features/History/HistoryStore.h"
#include "Features/History/HistoryView.h"
#include "Features/Settings/AdvancedSettingsTab.h"
#include "Features/Settings/SettingsStore.h"
#include "Features/Updates/FeedUpdater.h"
#include "support/FakeLoginItem.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

// The frame's window icon and three buttons, at the smallest size a window
// manager gives them.
constexpr int frameButtons = 4 * 24;

QMessageBox* openMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

ZEButton* buttonIn(QWidget* root, const QString& text) {
    for (ZEButton* button : root->findChildren<ZEButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// Opens one of the application's message boxes on its own page; the page
// stays alive in the holder until the row ends.
using Opener = std::function<void(std::unique_ptr<QWidget>& holder)>;

} // namespace

Q_DECLARE_METATYPE(Opener)

class TestMessageBoxes : public QObject {
    Q_OBJECT

    TestEnvironment m_environment;
    QTemporaryDir m_folder;
    std::unique_ptr<HistoryStore> m_history;
    std::unique_ptr<SettingsStore> m_settings;

private slots:
    void initTestCase() {
        m_history =
            std::make_unique<HistoryStore>(m_folder.filePath(QStringLiteral("history.json")));
        m_history->save(QStringLiteral("source"), std::nullopt, QStringLiteral("capture-ocr"));
        SettingsStore::Services services;
        services.applyAppearance = [](AppAppearanceMode) {
        };
        services.selectIcon = [](EntranceIconStyle) {
            return true;
        };
        services.refreshWindowLevel = [] {
        };
        services.loginItem = std::make_shared<FakeLoginItem>();
        m_settings = std::make_unique<SettingsStore>(services);
    }

    void cleanup() {
        if (QMessageBox* box = openMessageBox()) {
            box->reject();
        }
    }

    void wholeTitleAndText_data() {
        QTest::addColumn<Opener>("open");
        QTest::addColumn<QString>("title");

        QTest::newRow("clear-all on the advanced page")
            << Opener([this](std::unique_ptr<QWidget>& holder) {
                   auto* page = new AdvancedSettingsTab(*m_settings, m_history.get());
                   holder.reset(page);
                   page->resize(630, 900);
                   page->show();
                   buttonIn(page, QStringLiteral("清除全部"))->click();
               })
            << QStringLiteral("清除全部历史记录？");
        QTest::newRow("clear-all in the history window")
            << Opener([this](std::unique_ptr<QWidget>& holder) {
                   auto* view = new HistoryView(*m_history);
                   holder.reset(view);
                   view->resize(800, 550);
                   view->show();
                   buttonIn(view, QStringLiteral("清除全部"))->click();
               })
            << QStringLiteral("清除全部历史记录？");
        QTest::newRow("a newer version") << Opener([](std::unique_ptr<QWidget>&) {
            UpdateCheckResult result;
            result.kind = UpdateCheckResult::Kind::updateAvailable;
            result.version = QStringLiteral("2.10.0-beta.3");
            result.url = QUrl(QStringLiteral("https://zelto.example/download"));
            FeedUpdater::presentToUser(result);
        }) << QStringLiteral("检查更新");
    }
    void wholeTitleAndText() {
        QFETCH(Opener, open);
        QFETCH(QString, title);
        std::unique_ptr<QWidget> holder;
        open(holder);
        QPointer<QMessageBox> box;
        QTRY_VERIFY_WITH_TIMEOUT((box = openMessageBox()) != nullptr, 5000);
        QVERIFY(QTest::qWaitForWindowExposed(box.data()));
        QCOMPARE(box->windowTitle(), title);

        QFont bold = QApplication::font(box.data());
        bold.setBold(true);
        const int titleWidth = QFontMetrics(bold).horizontalAdvance(title);
        QVERIFY2(box->width() >= titleWidth + frameButtons,
                 qPrintable(QStringLiteral("%1 px wide for a title of %2 px")
                                .arg(box->width())
                                .arg(titleWidth)));

        int texts = 0;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) {
                continue;
            }
            ++texts;
            const bool fits = label->wordWrap()
                                  ? label->height() >= label->heightForWidth(label->width())
                                  : label->width() >= label->sizeHint().width();
            QVERIFY2(fits, qPrintable(label->text()));
        }
        QVERIFY(texts >= 1);

        // A confirmation that deletes is never answered by Return alone.
        const bool deletes = std::any_of(
            box->buttons().cbegin(), box->buttons().cend(), [&box](QAbstractButton* button) {
                return box->buttonRole(button) == QMessageBox::DestructiveRole;
            });
        if (deletes) {
            QTest::keyClick(box.data(), Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(box.isNull() || !box->isVisible(), 5000);
            QCOMPARE(m_history->records().size(), 1);
        }
    }
};

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
