#include "Features/Settings/SettingsWindowController.h"

#include "Core/Theme/ZEButton.h"
#include "Features/Settings/SettingsStore.h"
#include "Features/Settings/SettingsView.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

// The controller keeps its window for the whole process, so this is one
// story in order.
class TestSettingsWindowController : public QObject {
    Q_OBJECT

private slots:
    void windowIsBuiltOnceAndKept() {
        TestEnvironment environment;
        Preferences::setValue(PreferenceKeys::model, QStringLiteral("stored-model"));

        // Before the first showing there is nothing to hide.
        SettingsWindowController::shared().hide();
        QVERIFY(SettingsWindowController::shared().window() == nullptr);

        SettingsWindowController::shared().show();
        QPointer<QWidget> window = SettingsWindowController::shared().window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Zelto 设置"));
        QCOMPARE(window->size(), QSize(820, 660));
        QCOMPARE(window->minimumSize(), QSize(760, 620));
        auto* view = qobject_cast<SettingsView*>(window.data());
        QVERIFY(view != nullptr);
        QCOMPARE(view->store().model(), QStringLiteral("stored-model"));
        QCOMPARE(view->selection(), SettingsSection::general);
        view->select(SettingsSection::service);

        // An unsaved edit and the section survive hiding, closing and
        // showing again.
        auto* modelField = [&view] {
            for (auto* field : view->findChildren<QLineEdit*>()) {
                if (field->text() == QLatin1String("stored-model")) {
                    return field;
                }
            }
            return static_cast<QLineEdit*>(nullptr);
        }();
        QVERIFY(modelField != nullptr);
        modelField->selectAll();
        QTest::keyClicks(modelField, QStringLiteral("edited"));
        QCOMPARE(view->store().model(), QStringLiteral("edited"));

        SettingsWindowController::shared().hide();
        QVERIFY(!window->isVisible());
        QCOMPARE(SettingsWindowController::shared().window(), window.data());
        SettingsWindowController::shared().show();
        QVERIFY(window->isVisible());
        QVERIFY(window->close());
        QVERIFY(!window.isNull());
        SettingsWindowController::shared().show();
        QCOMPARE(SettingsWindowController::shared().window(), window.data());
        QCOMPARE(view->store().model(), QStringLiteral("edited"));
        QCOMPARE(view->selection(), SettingsSection::service);
        QCOMPARE(modelField->text(), QStringLiteral("edited"));
        // Nothing was stored by editing.
        QCOMPARE(Preferences::string(PreferenceKeys::model),
                 std::optional(QStringLiteral("stored-model")));
    }

    void saveButtonShowsFailuresInTheStatusLine() {
        TestEnvironment environment;
        SettingsWindowController::shared().show();
        auto* view = qobject_cast<SettingsView*>(SettingsWindowController::shared().window());
        view->select(SettingsSection::service);
        // The page takes clicks once it has come in.
        QTRY_VERIFY(!view->isTransitioning());
        view->store().setAPIKey(QString());
        view->store().setModel(QStringLiteral("m"));
        ZEButton* save = nullptr;
        for (auto* button : view->findChildren<ZEButton*>()) {
            if (button->text() == QStringLiteral("保存配置") && button->isVisibleTo(view)) {
                save = button;
            }
        }
        QVERIFY(save != nullptr);
        save->click();
        const QString expected =
            QStringLiteral("尚未配置 API Key 或认证 Header，请先在设置中填写。");
        QTRY_COMPARE_WITH_TIMEOUT(view->store().connectionState().message, expected, 10000);
        bool shown = false;
        for (auto* label : view->findChildren<QLabel*>()) {
            shown = shown || (label->text() == expected && label->isVisible());
        }
        QVERIFY(shown);
    }
};

QTEST_MAIN(TestSettingsWindowController)
#include "tst_settingswindowcontroller.moc"
