#include "Core/Theme/ZEAnimatedIcon.h"
#include "Features/Toast/ToastPanel.h"
#include "Features/Updates/UpdateController.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

class CountingUpdater : public Updater {
public:
    explicit CountingUpdater(int* checks)
        : m_checks(checks) {}
    void checkForUpdates() override { ++*m_checks; }

private:
    int* m_checks;
};

BundleInformation configuredBundle() {
    BundleInformation bundle;
    bundle.shortVersion = QStringLiteral("1.2.0");
    bundle.buildNumber = QStringLiteral("45");
    bundle.updateFeedURL = QStringLiteral("https://updates.example.org/zelto.json");
    bundle.updatePublicKey = QStringLiteral("c2lnbmluZy1rZXk=");
    return bundle;
}

QStringList visibleToastTexts() {
    QStringList texts;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* toast = qobject_cast<ToastPanel*>(window); toast && toast->isVisible()) {
            texts.append(toast->messageLabel()->text());
        }
    }
    return texts;
}

} // namespace

class TestUpdateController : public QObject {
    Q_OBJECT

    int m_made = 0;
    int m_checks = 0;

    UpdateController::UpdaterFactory countingFactory() {
        return [this](const BundleInformation&) {
            ++m_made;
            return std::make_unique<CountingUpdater>(&m_checks);
        };
    }

private slots:
    void init() {
        m_made = 0;
        m_checks = 0;
    }

    void configuration_data() {
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("configured");
        QTest::newRow("https feed, key")
            << QStringLiteral("https://updates.example.org/feed") << QStringLiteral("key") << true;
        QTest::newRow("upper-case scheme, spaces")
            << QStringLiteral(" HTTPS://x ") << QStringLiteral("key") << true;
        QTest::newRow("key padded, with a lone $")
            << QStringLiteral("https://x") << QStringLiteral(" a$b \n") << true;
        QTest::newRow("http") << QStringLiteral("http://updates.example.org/feed")
                              << QStringLiteral("key") << false;
        QTest::newRow("does not parse")
            << QStringLiteral("https://exa mple.org/feed") << QStringLiteral("key") << false;
        QTest::newRow("no scheme")
            << QStringLiteral("updates.example.org/feed") << QStringLiteral("key") << false;
        QTest::newRow("no feed") << QString() << QStringLiteral("key") << false;
        QTest::newRow("blank key")
            << QStringLiteral("https://x") << QStringLiteral(" \t\n ") << false;
        QTest::newRow("no key") << QStringLiteral("https://x") << QString() << false;
        QTest::newRow("unexpanded build variable")
            << QStringLiteral("https://x") << QStringLiteral("$(UPDATE_PUBLIC_KEY)") << false;
        QTest::newRow("$( inside the key")
            << QStringLiteral("https://x") << QStringLiteral("abc$(def") << false;
    }
    void configuration() {
        QFETCH(QString, feed);
        QFETCH(QString, key);
        QFETCH(bool, configured);
        BundleInformation bundle = configuredBundle();
        bundle.updateFeedURL = feed.isNull() ? std::nullopt : std::optional<QString>(feed);
        bundle.updatePublicKey = key.isNull() ? std::nullopt : std::optional<QString>(key);
        UpdateController controller(bundle, countingFactory());
        QCOMPARE(controller.isConfigured(), configured);

        controller.startIfConfigured();
        QCOMPARE(m_made, configured ? 1 : 0);
    }

    void oneUpdaterAtMost_data() {
        QTest::addColumn<bool>("startedAtLaunch");
        QTest::newRow("made at launch") << true;
        QTest::newRow("made by the first check") << false;
    }
    void oneUpdaterAtMost() {
        QFETCH(bool, startedAtLaunch);
        UpdateController controller(configuredBundle(), countingFactory());
        QCOMPARE(m_made, 0);
        if (startedAtLaunch) {
            controller.startIfConfigured();
            controller.startIfConfigured();
            QCOMPARE(m_made, 1);
        }
        controller.checkForUpdates();
        controller.checkForUpdates();
        QCOMPARE(m_made, 1);
        QCOMPARE(m_checks, 2);
        QVERIFY(visibleToastTexts().isEmpty());
    }

    void unconfiguredCheckShowsTheToast() {
        BundleInformation bundle = configuredBundle();
        bundle.updateFeedURL = std::nullopt;
        UpdateController controller(bundle, countingFactory());
        controller.startIfConfigured();
        controller.checkForUpdates();
        QCOMPARE(m_made, 0);
        QCOMPARE(visibleToastTexts(), QStringList{QStringLiteral("自动更新尚未配置")});
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (auto* toast = qobject_cast<ToastPanel*>(window); toast && toast->isVisible()) {
                QCOMPARE(toast->icon()->icon(), ZEIcon::triangleAlert);
            }
        }
    }

    void versionDisplay_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both") << QStringLiteral("1.2.0") << QStringLiteral("45")
                              << QStringLiteral("版本 1.2.0（45）");
        QTest::newRow("no version")
            << QString() << QStringLiteral("45") << QStringLiteral("版本 \u2013（45）");
        QTest::newRow("no build") << QStringLiteral("1.2.0") << QString()
                                  << QStringLiteral("版本 1.2.0（\u2013）");
        QTest::newRow("neither") << QString() << QString()
                                 << QStringLiteral("版本 \u2013（\u2013）");
    }
    void versionDisplay() {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, expected);
        BundleInformation bundle;
        bundle.shortVersion = version.isNull() ? std::nullopt : std::optional<QString>(version);
        bundle.buildNumber = build.isNull() ? std::nullopt : std::optional<QString>(build);
        QCOMPARE(UpdateController::versionDisplay(bundle), expected);
    }
};

QTEST_MAIN(TestUpdateController)
#include "tst_updatecontroller.moc"
