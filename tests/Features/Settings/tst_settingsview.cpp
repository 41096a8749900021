// The settings window's sidebar, page frame and five pages, offscreen, and
// screenshots of every page in light and dark under the test output folder.
#include "Core/Hotkey/ZeShortcut.h"
#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/FormControls.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/ZEButton.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZESelector.h"
#include "Core/Theme/ZEStatusPill.h"
#include "Core/Theme/ZESwitch.h"
#include "Features/History/HistoryStore.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Result/ResultWindowPresenter.h"
#include "Features/Settings/AdvancedSettingsTab.h"
#include "Features/Settings/GeneralSettingsTab.h"
#include "Features/Settings/ServiceSettingsTab.h"
#include "Features/Settings/SettingsLayout.h"
#include "Features/Settings/SettingsStore.h"
#include "Features/Settings/SettingsView.h"
#include "Features/Settings/ShortcutSettingsTab.h"
#include "Features/Updates/UpdateController.h"
#include "Platform/GlobalShortcuts/ShortcutRecorder.h"
#include "Platform/PlatformLayers.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/KeychainStore.h"
#include "support/FakeDesktop.h"
#include "support/FakeLoginItem.h"
#include "support/FakeModelServer.h"
#include "support/FakeShortcutBackend.h"
#include "support/FakeSystemAppearance.h"
#include "support/MemoryKeychain.h"
#include "support/NestedEffects.h"
#include "support/TestEnvironment.h"
#include "support/ToastProbe.h"
#include "support/WidgetRendering.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <memory>

Q_DECLARE_METATYPE(SettingsSection)

namespace {

// A settings window over a private environment and a fake login item.
struct Window {
    TestEnvironment environment;
    ScopedFakeAppearance appearance;
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    std::unique_ptr<SettingsView> view;

    // `prepare` runs before the window (and its store) is built.
    explicit Window(const std::function<void(TestEnvironment&)>& prepare = {}) {
        if (prepare) {
            prepare(environment);
        }
        PlatformLayers::setLoginItem(loginItem);
        view = std::make_unique<SettingsView>();
        zeWindowBackground(view.get());
        view->resize(820, 660);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    ~Window() {
        view.reset();
        PlatformLayers::setLoginItem(nullptr);
    }

    template <typename T> T* page() const { return qobject_cast<T*>(view->currentPage()); }
    // Waits for the page transition to end.
    void settle() const {
        QTRY_VERIFY_WITH_TIMEOUT(view->findChildren<SettingsPage*>().size() == 1, 5000);
    }
    template <typename T> T* child(const QString& name) const {
        return view->currentPage()->findChild<T*>(name);
    }
    ZEButton* button(const QString& text) const {
        for (ZEButton* button : view->currentPage()->findChildren<ZEButton*>()) {
            if (button->text() == text) {
                return button;
            }
        }
        return nullptr;
    }
};

QStringList visibleTexts(QWidget* root) {
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty()) {
            texts.append(label->text());
        }
    }
    return texts;
}

// How much the image's rectangle stands out from its first pixel (the bare
// backdrop there): the summed channel differences.
qint64 contrastOverBackdrop(const QImage& image, const QRect& area) {
    const QColor backdrop = image.pixelColor(area.topLeft());
    qint64 sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            sum += qAbs(pixel.red() - backdrop.red()) + qAbs(pixel.green() - backdrop.green()) +
                   qAbs(pixel.blue() - backdrop.blue());
        }
    }
    return sum;
}

// Collects the warnings Qt prints while it lives.
class WarningCollector {
public:
    WarningCollector() {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&WarningCollector::handle);
    }
    ~WarningCollector() { qInstallMessageHandler(m_previous); }
    const QStringList& messages() const { return s_messages; }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg) {
            s_messages.append(message);
        }
    }
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class TestSettingsView : public QObject {
    Q_OBJECT

private slots:
    void sidebarListsTheSectionsInOrder() {
        Window window;
        ZESelector* sidebar = window.view->sidebarSelector();
        QStringList titles;
        QList<ZEIcon> icons;
        for (int i = 0; i < sidebar->count(); ++i) {
            titles.append(sidebar->button(i)->option().text);
            icons.append(*sidebar->button(i)->option().icon);
        }
        QCOMPARE(titles, QStringList({"通用", "服务", "快捷键", "高级", "关于"}));
        QCOMPARE(icons, QList({ZEIcon::sliders, ZEIcon::serverCog, ZEIcon::command,
                               ZEIcon::wandSparkles, ZEIcon::info}));
        QCOMPARE(window.view->selection(), SettingsSection::general);
        QCOMPARE(sidebar->currentIndex(), 0);
        QVERIFY(window.page<GeneralSettingsTab>() != nullptr);
        QCOMPARE(SettingsSections::fromRawValue(QStringLiteral("设置")), std::nullopt);
        QCOMPARE(SettingsSections::fromRawValue(QStringLiteral("高级")),
                 std::optional(SettingsSection::advanced));

        // A click in the sidebar changes the page.
        sidebar->button(3)->click();
        QCOMPARE(window.view->selection(), SettingsSection::advanced);
        QVERIFY(window.page<AdvancedSettingsTab>() != nullptr);
    }

    void selectingTheCurrentSectionRebuildsNothing() {
        Window window;
        QWidget* page = window.view->currentPage();
        window.view->select(SettingsSection::general);
        window.view->sidebarSelector()->button(0)->click();
        QCOMPARE(window.view->currentPage(), page);
        QVERIFY(!window.view->lastTransition().has_value());
    }

    void transitionDirection_data() {
        QTest::addColumn<SettingsSection>("from");
        QTest::addColumn<SettingsSection>("to");
        QTest::addColumn<bool>("reduceMotion");
        for (SettingsSection from : SettingsSections::allCases()) {
            for (SettingsSection to : SettingsSections::allCases()) {
                if (from != to) {
                    for (bool reduce : {false, true}) {
                        QTest::addRow("%s to %s%s", qPrintable(SettingsSections::rawValue(from)),
                                      qPrintable(SettingsSections::rawValue(to)),
                                      reduce ? ", reduced" : "")
                            << from << to << reduce;
                    }
                }
            }
        }
    }

    void transitionDirection() {
        QFETCH(SettingsSection, from);
        QFETCH(SettingsSection, to);
        QFETCH(bool, reduceMotion);
        Window window;
        window.view->select(from);
        window.settle();
        window.appearance->setReduceMotion(reduceMotion);
        QWidget* old = window.view->currentPage();
        window.view->select(to);
        QVERIFY(window.view->currentPage() != old);

        const auto transition = window.view->lastTransition();
        QVERIFY(transition.has_value());
        const bool down = SettingsSections::order(from) < SettingsSections::order(to);
        QCOMPARE(transition->movesForward, down);
        QCOMPARE(transition->reduceMotion, reduceMotion);
        QCOMPARE(transition->enterOffset, reduceMotion ? 0 : (down ? 18 : -18));
        QCOMPARE(transition->leaveOffset, reduceMotion ? 0 : (down ? -12 : 12));
        if (reduceMotion) {
            QCOMPARE(transition->milliseconds, 140);
        }
        // The incoming page starts at its offset and comes to rest; the old
        // one is gone at the end.
        QCOMPARE(window.view->currentPage()->y(), transition->enterOffset);
        window.settle();
        QCOMPARE(window.view->currentPage()->y(), 0);
        QVERIFY(old == nullptr || !window.view->findChildren<QWidget*>().contains(old));
    }

    // Every frame of a section switch shows the pages, in either
    // appearance, and drawing them prints no warning.
    void switchesDrawThePagesThroughout_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void switchesDrawThePagesThroughout() {
        QFETCH(bool, dark);
        Window window;
        window.appearance->setCompositor(true, false);
        AppearanceManager::apply(dark ? AppAppearanceMode::dark : AppAppearanceMode::light);
        // A header row on the service page, and one more added as the page
        // comes in, still fading while the page moves.
        window.view->store().addHeader();
        const QList<SettingsSection> route = {SettingsSection::service,  SettingsSection::shortcuts,
                                              SettingsSection::advanced, SettingsSection::about,
                                              SettingsSection::general,  SettingsSection::advanced};
        const QRect area(SettingsView::sidebarWidth + 1, 0,
                         window.view->width() - SettingsView::sidebarWidth - 1,
                         window.view->height());
        for (SettingsSection section : route) {
            window.settle();
            const qint64 atRest = contrastOverBackdrop(window.view->grab().toImage(), area);
            QVERIFY(atRest > 0);
            WarningCollector warnings;
            window.view->select(section);
            if (section == SettingsSection::service) {
                window.view->store().addHeader();
            }
            QList<qint64> frames;
            while (window.view->findChildren<SettingsPage*>().size() > 1 || frames.isEmpty()) {
                QCOMPARE(nestedGraphicsEffects(window.view.get()), QStringList());
                frames.append(contrastOverBackdrop(window.view->grab().toImage(), area));
                QTest::qWait(16);
            }
            frames.append(contrastOverBackdrop(window.view->grab().toImage(), area));
            QVERIFY(frames.size() >= 3);
            for (qint64 shown : std::as_const(frames)) {
                QVERIFY2(shown > atRest / 4,
                         qPrintable(QStringLiteral("%1 of %2 at rest").arg(shown).arg(atRest)));
            }
            QVERIFY2(warnings.messages().isEmpty(),
                     qPrintable(warnings.messages().mid(0, 3).join(QStringLiteral(" | "))));
        }
        AppearanceManager::apply(AppAppearanceMode::system);
    }

    void pageColumnStaysAtTheLeft_data() {
        QTest::addColumn<SettingsSection>("section");
        for (SettingsSection section : SettingsSections::allCases()) {
            QTest::newRow(qPrintable(SettingsSections::rawValue(section))) << section;
        }
    }

    void pageColumnStaysAtTheLeft() {
        QFETCH(SettingsSection, section);
        Window window;
        window.view->select(section);
        window.settle();
        window.view->resize(1500, 700);
        QTRY_COMPARE(window.view->currentPage()->width(), 1500 - SettingsView::sidebarWidth);
        auto* page = window.view->findChild<SettingsPage*>();
        QWidget* column = page->column();
        QTRY_COMPARE(column->width(), 700);
        QCOMPARE(column->mapTo(window.view->currentPage(), QPoint(0, 0)).x(), 0);
        auto* title = column->findChild<QLabel*>(QStringLiteral("pageTitle"));
        QCOMPARE(title->geometry().topLeft(), QPoint(24, 24));
        // Every card is as wide as the column's content.
        for (SettingsCard* card : column->findChildren<SettingsCard*>()) {
            QCOMPARE(card->width(), 700 - 2 * 24);
        }
        const bool scrollable = section != SettingsSection::general;
        QCOMPARE(page->isScrollable(), scrollable);
        // A narrow window shrinks the column with it.
        window.view->resize(760, 620);
        QTRY_COMPARE(column->width(), 760 - SettingsView::sidebarWidth);
    }

    void longPagesScroll() {
        Window window;
        window.view->select(SettingsSection::shortcuts);
        window.settle();
        auto* page = window.view->findChild<SettingsPage*>();
        QVERIFY(page->isScrollable());
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // No bar is drawn; the page still scrolls.
        QCOMPARE(page->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        bar->setValue(bar->maximum());
        QCOMPARE(bar->value(), bar->maximum());
    }

    void generalPage() {
        Window window;
        Preferences::setValue(PreferenceKeys::targetLanguage, QStringLiteral("zh-Hant-TW"));
        // A fresh window reads the stored values.
        window.view = std::make_unique<SettingsView>();
        window.view->show();
        SettingsStore& store = window.view->store();
        auto* language = window.child<QComboBox>(QStringLiteral("targetLanguage"));
        QCOMPARE(language->count(), 9);
        // "zh-Hant-TW" is none of the nine.
        QCOMPARE(language->currentIndex(), -1);

        // The theme applies at once, once.
        auto* theme = window.child<ZESelector>(QStringLiteral("themeSelector"));
        theme->button(2)->click();
        QCOMPARE(store.appearanceMode(), AppAppearanceMode::dark);
        QCOMPARE(AppearanceManager::appliedMode(), AppAppearanceMode::dark);
        QCOMPARE(Preferences::string(PreferenceKeys::appearanceMode),
                 std::optional(QStringLiteral("dark")));
        theme->button(0)->click();
        QCOMPARE(AppearanceManager::appliedMode(), AppAppearanceMode::system);

        // The login switch acts only on save.
        QList<ZESwitch*> toggles = window.view->currentPage()->findChildren<ZESwitch*>();
        QCOMPARE(toggles.size(), 2);
        toggles.at(0)->click();
        QVERIFY(store.launchAtLogin());
        QCOMPARE(window.loginItem->registerCount(), 0);
        window.button(QStringLiteral("保存更改"))->click();
        QCOMPARE(window.loginItem->registerCount(), 1);
        QCOMPARE(Preferences::string(PreferenceKeys::targetLanguage),
                 std::optional(QStringLiteral("zh-Hant")));

        // A failing login item: the page shows why, and the switch is off.
        window.loginItem->setStatus(LoginItem::Status::notRegistered);
        window.loginItem->failWith(QStringLiteral("无法设置登录时启动：Read-only file system"));
        window.button(QStringLiteral("保存更改"))->click();
        auto* failure = window.child<QLabel>(QStringLiteral("generalFailure"));
        QVERIFY(failure->isVisibleTo(window.view.get()));
        QCOMPARE(failure->text(), QStringLiteral("无法设置登录时启动：Read-only file system"));
        QVERIFY(!toggles.at(0)->isChecked());
    }

    void onTopReLevelsAnOpenPanelAtOnce() {
        Window window;
        ResultWindowPresenter::shared().show(QStringLiteral("text"), QStringLiteral("译文"));
        ResultPanelWindow* panel = ResultWindowPresenter::shared().panel();
        QVERIFY(panel != nullptr);
        QVERIFY(!panel->isFloating());
        QList<ZESwitch*> toggles = window.view->currentPage()->findChildren<ZESwitch*>();
        toggles.at(1)->click();
        QVERIFY(panel->isFloating());
        QVERIFY(Preferences::boolean(PreferenceKeys::resultWindowAlwaysOnTop));
        toggles.at(1)->click();
        QVERIFY(!panel->isFloating());
        ResultWindowPresenter::shared().close();
    }

    // Idle until something happens; a failure replaces the pill with a red
    // line cut to two lines.
    void serviceStatusLine() {
        Window window;
        window.view->select(SettingsSection::service);
        window.settle();
        SettingsStore& store = window.view->store();
        auto* pill = window.view->currentPage()->findChild<ZEStatusPill*>();
        QVERIFY(pill->isVisibleTo(window.view.get()));
        QCOMPARE(pill->text(), QStringLiteral("尚未测试"));
        QCOMPARE(pill->kind(), ZEStatusPill::Kind::neutral);
        {
            store.setAPIKey(QString());
            store.setConnectionURL(QStringLiteral("nonsense"));
            QString name(300, QLatin1Char('x'));
            store.addHeader();
            store.setHeader(store.customHeaders().last().id, name, QString());
            window.button(QStringLiteral("保存配置"))->click();
            auto* text = window.child<QLabel>(QStringLiteral("failureText"));
            QVERIFY(text->isVisibleTo(window.view.get()));
            QVERIFY(!pill->isVisibleTo(window.view.get()));
            QCOMPARE(text->text(), store.connectionState().message);
            const int line = text->fontMetrics().lineSpacing();
            QVERIFY2(text->height() <= 2 * line, qPrintable(QString::number(text->height())));
            QVERIFY(text->heightForWidth(text->width()) > 2 * line);
        }
    }

    // A keyring that keeps its caller waiting (its unlock prompt is open):
    // the window goes on answering, and what the call is for waits for the
    // keyring's answer.
    void slowKeyringKeepsTheWindowAnswering_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("opening reads the key") << "open";
        QTest::newRow("saving writes it") << "save";
        QTest::newRow("restoring the defaults deletes it") << "reset";
        QTest::newRow("testing the connection saves first") << "test";
    }

    void slowKeyringKeepsTheWindowAnswering() {
        QFETCH(QString, action);
        const auto patience = std::chrono::milliseconds(4000);
        FakeModelServer server;
        server.enqueue(FakeModelServer::json(
            200, R"({"choices":[{"message":{"role":"assistant","content":"OK"}}]})"));
        Window window([&](TestEnvironment& environment) {
            environment.keychain().seed(KeychainStore::apiKeyAccount, "sk-stored");
            if (action == QLatin1String("open")) {
                environment.keychain().hold(patience);
            }
        });
        MemoryKeychain& keychain = window.environment.keychain();
        window.view->select(SettingsSection::service);
        window.settle();
        SettingsStore& store = window.view->store();
        auto* keyField = window.child<QLineEdit>(QStringLiteral("apiKey"));
        ToastProbe toasts;

        int ticksWhileHeld = 0;
        QTimer ticks;
        ticks.setInterval(5);
        connect(&ticks, &QTimer::timeout, this,
                [&] { ticksWhileHeld += keychain.isHolding() ? 1 : 0; });
        ticks.start();

        if (action != QLatin1String("open")) {
            QTRY_COMPARE_WITH_TIMEOUT(keyField->text(), QStringLiteral("sk-stored"), 10000);
            store.setConnectionURL(server.baseUrl());
            store.setAPIKey(QStringLiteral("sk-typed"));
            keychain.hold(patience);
            const QString button = action == QLatin1String("save") ? QStringLiteral("保存配置")
                                   : action == QLatin1String("reset") ? QStringLiteral("恢复默认")
                                                                      : QStringLiteral("测试连接");
            window.button(button)->click();
        }
        QVERIFY2(QTest::qWaitFor([&] { return ticksWhileHeld > 0; }, 3000),
                 "the event loop stood still while the keyring was asked");
        // Nothing is taken for done before the keyring has answered.
        QVERIFY(keychain.isHolding());
        QCOMPARE(keychain.item(KeychainStore::apiKeyAccount), QByteArray("sk-stored"));
        QVERIFY(!toasts.message().has_value());
        QVERIFY(!Preferences::contains(PreferenceKeys::model));
        QVERIFY(store.connectionState().kind != SettingsStore::ConnectionState::Kind::testing);
        if (action == QLatin1String("open")) {
            QCOMPARE(keyField->text(), QString());
        }

        keychain.release();
        if (action == QLatin1String("open")) {
            QTRY_COMPARE_WITH_TIMEOUT(keyField->text(), QStringLiteral("sk-stored"), 10000);
        } else if (action == QLatin1String("save")) {
            QTRY_COMPARE_WITH_TIMEOUT(toasts.message(),
                                      std::optional(QStringLiteral("服务配置已保存")), 10000);
            QCOMPARE(keychain.item(KeychainStore::apiKeyAccount), QByteArray("sk-typed"));
            QVERIFY(Preferences::contains(PreferenceKeys::model));
        } else if (action == QLatin1String("reset")) {
            QTRY_COMPARE_WITH_TIMEOUT(toasts.message(),
                                      std::optional(QStringLiteral("模型配置已恢复默认")), 10000);
            QVERIFY(!keychain.item(KeychainStore::apiKeyAccount));
            QCOMPARE(keyField->text(), QString());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(store.connectionState(),
                                      SettingsStore::ConnectionState::success(), 10000);
            QCOMPARE(server.lastRequest().header(QStringLiteral("Authorization")),
                     QStringLiteral("Bearer sk-typed"));
        }
    }

    // The service page's fields share one look: the text 11 px in, on the
    // control background; the token limit a field like the others; a header
    // row one field whose name reads to 24 characters; a one-line failure
    // centred on the buttons' line.
    void serviceFieldsShareOneLook() {
        Window window;
        SettingsStore& store = window.view->store();
        store.updateAPIStandard(ModelAPIStandard::anthropic);
        store.addHeader();
        const QString name = QStringLiteral("X-Zelto-Test-Header-24ch");
        store.setHeader(store.customHeaders().last().id, name, QStringLiteral("v"));
        window.view->select(SettingsSection::service);
        window.settle();
        QWidget* page = window.view->currentPage();
        const QImage shot = renderWidget(*page, Theme::color(Theme::ColorToken::page, page));
        const QColor inset = Theme::color(Theme::ColorToken::inset, page);
        const auto textLeft = [](QLineEdit* field) {
            // Where the caret stands before the first character.
            return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        };

        auto* url = window.child<QLineEdit>(QStringLiteral("connectionURL"));
        auto* key = window.child<QLineEdit>(QStringLiteral("apiKey"));
        auto* tokens = window.child<QLineEdit>(QStringLiteral("maxOutputTokens"));
        QVERIFY(url && key && tokens);
        url->setCursorPosition(0);
        key->setCursorPosition(0);
        tokens->setCursorPosition(0);
        QVERIFY(textLeft(url) >= 11);
        QCOMPARE(textLeft(key), textLeft(url));
        QCOMPARE(textLeft(tokens), textLeft(url));
        // The token field on the control background with rounded corners.
        QCOMPARE(tokens->size(), QSize(130, 34));
        const QPoint tokenOrigin = tokens->mapTo(page, QPoint());
        VERIFY_COLOR(shot.pixelColor(tokenOrigin + QPoint(3, 17)),
                     composedOver(inset, shot.pixelColor(tokenOrigin + QPoint(-3, 17))), 4);
        QVERIFY(!colorsClose(shot.pixelColor(tokenOrigin),
                             shot.pixelColor(tokenOrigin + QPoint(3, 17)), 2));
        // It passes integers only.
        tokens->selectAll();
        QTest::keyClicks(tokens, QStringLiteral("2048"));
        QCOMPARE(store.maxOutputTokens(), 2048);
        QTest::keyClicks(tokens, QStringLiteral("x"));
        QCOMPARE(store.maxOutputTokens(), 2048);

        auto* nameField = window.child<QLineEdit>(QStringLiteral("headerName"));
        auto* valueField = window.child<QLineEdit>(QStringLiteral("headerValue"));
        QVERIFY(nameField && valueField);
        QVERIFY(nameField->width() <= 190);
        nameField->setCursorPosition(0);
        const int room = nameField->width() - textLeft(nameField);
        QVERIFY2(room >= nameField->fontMetrics().horizontalAdvance(name),
                 qPrintable(QString::number(room)));
        QCOMPARE(textLeft(nameField), textLeft(url));
        // One background from the name through the value to the button.
        QWidget* row = nameField->parentWidget();
        QCOMPARE(valueField->parentWidget(), row);
        const int middle = row->mapTo(page, QPoint(0, row->height() / 2)).y();
        const int between = (nameField->mapTo(page, QPoint(nameField->width(), 0)).x() +
                             valueField->mapTo(page, QPoint()).x()) /
                            2;
        VERIFY_COLOR(shot.pixelColor(between, middle),
                     shot.pixelColor(nameField->mapTo(page, QPoint(2, 17))), 2);

        // The failure's red line sits on the buttons' centre line.
        store.setModel(QString());
        window.button(QStringLiteral("保存配置"))->click();
        auto* failure = window.child<QLabel>(QStringLiteral("failureText"));
        // The save has been through the keyring's thread first.
        QTRY_VERIFY_WITH_TIMEOUT(failure->isVisibleTo(page), 10000);
        QCoreApplication::processEvents();
        QWidget* bar = failure->parentWidget()->parentWidget();
        const QImage barShot = renderWidget(*bar, Theme::color(Theme::ColorToken::page, page));
        const QColor red = Theme::color(Theme::ColorToken::red, page);
        int top = -1;
        int bottom = -1;
        const int right = failure->mapTo(bar, QPoint(failure->width(), 0)).x();
        for (int y = 0; y < barShot.height(); ++y) {
            for (int x = 0; x < right; ++x) {
                if (colorsClose(barShot.pixelColor(x, y), red, 40)) {
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
            }
        }
        QVERIFY(top >= 0);
        QWidget* save = window.button(QStringLiteral("保存配置"));
        const int buttonCentre = save->mapTo(bar, save->rect().center()).y();
        QVERIFY2(qAbs((top + bottom) / 2 - buttonCentre) <= 2,
                 qPrintable(QStringLiteral("red %1-%2, buttons' centre %3")
                                .arg(top)
                                .arg(bottom)
                                .arg(buttonCentre)));
    }

    void serviceTestEndsInTheSuccessPill() {
        Window window;
        FakeModelServer server;
        FakeModelServer::Response answer = FakeModelServer::json(
            200, R"({"choices":[{"message":{"role":"assistant","content":"OK"}}]})");
        answer.delayBeforeHead = std::chrono::milliseconds(400);
        server.enqueue(answer);
        window.view->select(SettingsSection::service);
        window.settle();
        SettingsStore& store = window.view->store();
        store.setConnectionURL(server.baseUrl());
        store.setAPIKey(QStringLiteral("sk-test"));
        window.button(QStringLiteral("测试连接"))->click();
        // The test starts once its save has been through the keyring.
        QTRY_VERIFY_WITH_TIMEOUT(
            visibleTexts(window.view->currentPage()).contains(QStringLiteral("正在连接")), 10000);
        auto* pill = window.view->currentPage()->findChild<ZEStatusPill*>();
        QTRY_VERIFY_WITH_TIMEOUT(pill->isVisibleTo(window.view.get()) &&
                                     pill->text() == QStringLiteral("连接成功"),
                                 10000);
        QCOMPARE(pill->kind(), ZEStatusPill::Kind::success);
        QVERIFY(!visibleTexts(window.view->currentPage()).contains(QStringLiteral("正在连接")));
    }

    void protocolSwitchChangesTheForm() {
        Window window;
        window.view->select(SettingsSection::service);
        window.settle();
        SettingsStore& store = window.view->store();
        store.addHeader();
        auto* tokens = window.child<QLineEdit>(QStringLiteral("maxOutputTokens"));
        auto* url = window.child<QLineEdit>(QStringLiteral("connectionURL"));
        auto* model = window.child<QLineEdit>(QStringLiteral("model"));
        auto* name = window.child<QLineEdit>(QStringLiteral("headerName"));
        QVERIFY(!tokens->isVisibleTo(window.view.get()));
        QCOMPARE(url->placeholderText(), QStringLiteral("https://api.openai.com/v1"));
        QCOMPARE(model->placeholderText(), QStringLiteral("gpt-5.2"));
        QCOMPARE(name->placeholderText(), QStringLiteral("如 OpenAI-Project"));
        QVERIFY(visibleTexts(window.view->currentPage())
                    .contains(QStringLiteral("自动添加 Authorization 与 Content-Type")));

        auto* selector = window.child<ZESelector>(QStringLiteral("protocolSelector"));
        QCOMPARE(selector->width(), 270);
        selector->button(1)->click();
        QCOMPARE(store.apiStandard(), ModelAPIStandard::anthropic);
        // The column slides in beside the model, which narrows.
        const int wideModel = model->width();
        QVERIFY(tokens->parentWidget()->width() < 130);
        QTRY_COMPARE(tokens->parentWidget()->width(), 130);
        QVERIFY(tokens->isVisibleTo(window.view.get()));
        QTRY_VERIFY(model->width() < wideModel);
        QCOMPARE(tokens->width(), 130);
        QCOMPARE(url->placeholderText(), QStringLiteral("https://api.anthropic.com/v1"));
        QCOMPARE(model->placeholderText(), QStringLiteral("claude-sonnet-4-6"));
        QCOMPARE(name->placeholderText(), QStringLiteral("如 anthropic-beta"));
        QVERIFY(
            visibleTexts(window.view->currentPage())
                .contains(QStringLiteral("自动添加 x-api-key、anthropic-version 与 Content-Type")));
        // The defaults came along in the form.
        QCOMPARE(url->text(), QStringLiteral("https://api.anthropic.com/v1"));
        // And back: the column leaves again.
        selector->button(0)->click();
        QTRY_VERIFY(!tokens->isVisibleTo(window.view.get()));
    }

    void eyeButtonMasksKeyAndCredentialHeaders() {
        Window window;
        window.view->select(SettingsSection::service);
        window.settle();
        SettingsStore& store = window.view->store();
        store.setAPIKey(QStringLiteral("sk-secret"));
        auto* key = window.child<QLineEdit>(QStringLiteral("apiKey"));
        QCOMPARE(key->text(), QStringLiteral("sk-secret"));
        store.addHeader();
        store.setHeader(store.customHeaders().last().id, QStringLiteral("authorization"),
                        QStringLiteral("Bearer t"));
        store.addHeader();
        store.setHeader(store.customHeaders().last().id, QStringLiteral("X-Team"),
                        QStringLiteral("t"));
        auto* tab = window.page<ServiceSettingsTab>();
        const auto values =
            window.view->currentPage()->findChildren<QLineEdit*>(QStringLiteral("headerValue"));
        QCOMPARE(values.size(), 2);
        const auto echo = [&values](const QString& text) {
            for (QLineEdit* value : values) {
                if (value->text() == text) {
                    return value->echoMode();
                }
            }
            return QLineEdit::NoEcho;
        };
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        QCOMPARE(echo(QStringLiteral("Bearer t")), QLineEdit::Password);
        QCOMPARE(echo(QStringLiteral("t")), QLineEdit::Normal);
        QCOMPARE(tab->visibilityButton()->accessibleName(), QStringLiteral("显示 API Key"));
        QCOMPARE(tab->visibilityButton()->icon(), ZEIcon::eye);

        tab->visibilityButton()->click();
        QCOMPARE(key->echoMode(), QLineEdit::Normal);
        QCOMPARE(echo(QStringLiteral("Bearer t")), QLineEdit::Normal);
        QCOMPARE(tab->visibilityButton()->accessibleName(), QStringLiteral("隐藏 API Key"));
        QCOMPARE(tab->visibilityButton()->icon(), ZEIcon::eyeOff);
        QCOMPARE(key->text(), QStringLiteral("sk-secret"));

        // Leaving and coming back masks it again.
        window.view->select(SettingsSection::general);
        window.view->select(SettingsSection::service);
        window.settle();
        QCOMPARE(window.child<QLineEdit>(QStringLiteral("apiKey"))->echoMode(),
                 QLineEdit::Password);
    }

    void deletingOneOfTwoSameNamedRows() {
        Window window;
        window.view->select(SettingsSection::service);
        window.settle();
        SettingsStore& store = window.view->store();
        for (const QString& value : {QStringLiteral("first"), QStringLiteral("second")}) {
            store.addHeader();
            store.setHeader(store.customHeaders().last().id, QStringLiteral("X-Same"), value);
        }
        const auto values =
            window.view->currentPage()->findChildren<QLineEdit*>(QStringLiteral("headerValue"));
        QWidget* firstRow = nullptr;
        for (QLineEdit* value : values) {
            if (value->text() == QLatin1String("first")) {
                firstRow = value->parentWidget();
            }
        }
        QVERIFY(firstRow != nullptr);
        QTRY_VERIFY(firstRow->isVisibleTo(window.view.get()));
        firstRow->findChild<ZEIconButton*>()->click();
        QCOMPARE(store.customHeaders().size(), 1);
        // The row closes before it goes.
        QVERIFY(firstRow->isVisibleTo(window.view.get()));
        const QPointer<QWidget> leaving = firstRow;
        QTRY_VERIFY(leaving.isNull());
        QCOMPARE(store.customHeaders().first().value, QStringLiteral("second"));
        QCOMPARE(window.view->currentPage()
                     ->findChildren<QLineEdit*>(QStringLiteral("headerValue"))
                     .size(),
                 1);
    }

    void environmentCaptionNamesTheVariable() {
        TestEnvironment outer;
        outer.setVariable(QStringLiteral("ZELTO_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
        outer.setVariable(QStringLiteral("OPENAI_API_KEY"), QStringLiteral("sk-env"));
        PlatformLayers::setLoginItem(std::make_shared<FakeLoginItem>());
        SettingsView view;
        view.select(SettingsSection::service);
        QStringList captions;
        for (QLabel* caption :
             view.currentPage()->findChildren<QLabel*>(QStringLiteral("environmentCaption"))) {
            if (caption->isVisibleTo(view.currentPage())) {
                captions.append(caption->text());
            }
        }
        QCOMPARE(captions,
                 QStringList({"由环境变量 ZELTO_BASE_URL 提供", "由环境变量 OPENAI_API_KEY 提供"}));
        // Under Anthropic the OpenAI key no longer counts.
        view.store().updateAPIStandard(ModelAPIStandard::anthropic);
        captions.clear();
        for (QLabel* caption :
             view.currentPage()->findChildren<QLabel*>(QStringLiteral("environmentCaption"))) {
            if (caption->isVisibleTo(view.currentPage())) {
                captions.append(caption->text());
            }
        }
        QCOMPARE(captions, QStringList({"由环境变量 ZELTO_BASE_URL 提供"}));
        PlatformLayers::setLoginItem(nullptr);
    }

    void advancedPage() {
        Window window;
        HistoryStore& history = HistoryStore::shared();
        Preferences::setValue(PreferenceKeys::translationPrompt, QStringLiteral("T {language}"));
        Preferences::setValue(PreferenceKeys::explanationPrompt, QStringLiteral("E"));
        window.view = std::make_unique<SettingsView>();
        window.view->show();
        window.view->select(SettingsSection::advanced);
        window.settle();
        auto* translation = window.child<QPlainTextEdit>(QStringLiteral("translationPrompt"));
        auto* explanation = window.child<QPlainTextEdit>(QStringLiteral("explanationPrompt"));
        QCOMPARE(translation->toPlainText(), QStringLiteral("T {language}"));
        QCOMPARE(translation->font().family(), Theme::mono().family());

        window.button(QStringLiteral("恢复默认"))->click();
        QCOMPARE(translation->toPlainText(), QString());
        QCOMPARE(explanation->toPlainText(), QString());
        QCOMPARE(Preferences::string(PreferenceKeys::translationPrompt), std::optional(QString()));
        QCOMPARE(Preferences::string(PreferenceKeys::explanationPrompt), std::optional(QString()));

        // Typing then saving stores exactly what was typed.
        QTest::keyClicks(translation, QStringLiteral("  "));
        window.button(QStringLiteral("保存 Prompt"))->click();
        QCOMPARE(Preferences::string(PreferenceKeys::translationPrompt),
                 std::optional(QStringLiteral("  ")));

        // "取消" keeps the history; "清除" empties it.
        history.save(QStringLiteral("source"), QStringLiteral("result"),
                     QStringLiteral("capture-ocr"));
        const auto answer = [&window](const QString& title) {
            window.button(QStringLiteral("清除全部"))->click();
            QMessageBox* alert = window.page<AdvancedSettingsTab>()->confirmation();
            QVERIFY(alert != nullptr);
            QCOMPARE(alert->text(), QStringLiteral("清除全部历史记录？"));
            QCOMPARE(alert->informativeText(), QStringLiteral("此操作无法撤销。"));
            for (QAbstractButton* button : alert->buttons()) {
                if (button->text() == title) {
                    button->click();
                }
            }
        };
        answer(QStringLiteral("取消"));
        QCOMPARE(history.records().size(), 1);
        answer(QStringLiteral("清除"));
        QVERIFY(history.records().isEmpty());

        // A clear whose rewrite fails says so: the file still holds the records.
        history.save(QStringLiteral("source"), QStringLiteral("result"),
                     QStringLiteral("capture-ocr"));
        history.flush();
        QFile::remove(history.filePath());
        QVERIFY(QDir().mkpath(history.filePath()));
        ToastProbe toasts;
        answer(QStringLiteral("清除"));
        QVERIFY(history.records().isEmpty());
        history.flush();
        QCOMPARE(toasts.message(), std::optional(QStringLiteral("历史记录未保存：路径是文件夹")));
        QVERIFY(QDir(history.filePath()).removeRecursively());
    }

    // The accessibility row: the pill and its detail agree; a desktop where
    // no application may send keys has no such permission to show.
    void accessibilityRow_data() {
        QTest::addColumn<bool>("xtest");
        QTest::addColumn<bool>("desktopAllowsKeys");
        QTest::addColumn<QString>("pill"); // null: no row
        QTest::addColumn<QString>("detail");
        QTest::newRow("X server with XTest") << true << true << "已授权"
                                             << "已授权";
        QTest::newRow("X server without XTest") << false << true << "待授权"
                                                << "X 服务器缺少 XTest 扩展";
        QTest::newRow("Wayland") << false << false << QString() << QString();
    }
    void accessibilityRow() {
        QFETCH(bool, xtest);
        QFETCH(bool, desktopAllowsKeys);
        QFETCH(QString, pill);
        QFETCH(QString, detail);
        FakeDesktop desktop;
        desktop.keyboard().available = xtest;
        desktop.keyboard().desktopAllowsKeys = desktopAllowsKeys;
        Window window;
        window.view->select(SettingsSection::advanced);
        window.settle();
        auto* shown = window.child<ZEStatusPill>(QStringLiteral("accessibilityPill"));
        const QStringList texts = visibleTexts(window.view->currentPage());
        if (pill.isNull()) {
            QCOMPARE(shown, nullptr);
            QVERIFY(!texts.contains(QStringLiteral("辅助功能")));
            QCOMPARE(texts.filter(QStringLiteral("授权")), QStringList());
            // The history row stays.
            QVERIFY(window.button(QStringLiteral("清除全部")) != nullptr);
            return;
        }
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->text(), pill);
        QCOMPARE(shown->kind(), xtest ? ZEStatusPill::Kind::success : ZEStatusPill::Kind::warning);
        QVERIFY(texts.contains(QStringLiteral("辅助功能")));
        QVERIFY(texts.contains(detail));
    }

    void shortcutPage() {
        Window window;
        // A registry of its own: the shared one remembers defaults it stored
        // in an earlier test's preferences.
        ShortcutRegistry registry;
        registry.setBackend(std::make_shared<FakeShortcutBackend>());
        window.view->select(SettingsSection::shortcuts);
        window.settle();
        QVERIFY(window.view->currentPage()->findChildren<SettingsRow*>().size() == 13);
        ShortcutSettingsTab tab(registry);
        tab.resize(630, 660);
        const auto rows = tab.findChildren<SettingsRow*>();
        QCOMPARE(rows.size(), 13);
        QStringList titles;
        QStringList shortcuts;
        for (SettingsRow* row : rows) {
            titles.append(row->findChild<QLabel*>()->text());
            QVERIFY(row->detailLabel() == nullptr);
            shortcuts.append(row->findChild<ShortcutRecorder*>()->text());
            QVERIFY(!row->findChild<ShortcutRecorder*>()->isHidden());
        }
        QVERIFY(!tab.showsCommands());
        QStringList expectedTitles;
        for (ZeShortcut shortcut : ZeShortcuts::allCases()) {
            expectedTitles.append(ZeShortcuts::title(shortcut));
        }
        QCOMPARE(titles, expectedTitles);
        QCOMPARE(titles.at(3), QStringLiteral("AskFlow"));
        QCOMPARE(shortcuts.mid(0, 5),
                 QStringList({"", "Shift+Super+T", "Shift+Super+S", "Shift+Super+W", ""}));
        QCOMPARE(shortcuts.count(QString()), 10);

        // Recording stores the new combination in the registry at once.
        auto* recorder = rows.at(0)->findChild<ShortcutRecorder*>();
        QTest::mouseClick(recorder, Qt::LeftButton);
        QVERIFY(recorder->isRecording());
        QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        const auto stored = registry.shortcut(ShortcutNames::captureOCR());
        QVERIFY(stored.has_value());
        QCOMPARE(stored->displayText(), QStringLiteral("Ctrl+Alt+K"));
        QCOMPARE(recorder->text(), QStringLiteral("Ctrl+Alt+K"));
    }

    // Where the desktop offers no global shortcuts, every row gives the
    // command its keyboard settings can run, and a button that copies it.
    void shortcutPageWithoutGlobalShortcuts() {
        TestEnvironment environment;
        FakeDesktop desktop;
        ShortcutRegistry registry;
        auto backend = std::make_shared<FakeShortcutBackend>();
        registry.setBackend(backend);
        ShortcutSettingsTab tab(registry);
        tab.resize(630, 660);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QVERIFY(!tab.showsCommands());

        // As a portal that turns out not to offer them.
        backend->setAvailable(false);
        registry.onKeyDown(ShortcutNames::captureTranslate(), [] {});
        QVERIFY(tab.showsCommands());
        const auto rows = tab.findChildren<SettingsRow*>();
        QCOMPARE(rows.size(), 13);
        for (int index = 0; index < rows.size(); ++index) {
            const ZeShortcut shortcut = ZeShortcuts::allCases().at(index);
            SettingsRow* row = rows.at(index);
            QVERIFY(row->findChild<ShortcutRecorder*>()->isHidden());
            QLabel* command = nullptr;
            for (QLabel* label : row->findChildren<QLabel*>()) {
                if (label->accessibleName() == QStringLiteral("运行命令")) {
                    command = label;
                }
            }
            QVERIFY(command != nullptr);
            QVERIFY(command->isVisible());
            const QString full = command->toolTip();
            QVERIFY2(full.endsWith(QStringLiteral(" --run ") + ZeShortcuts::caseName(shortcut)),
                     qPrintable(full));
            // What is shown keeps the action's name, however long the path.
            QVERIFY(command->text().endsWith(ZeShortcuts::caseName(shortcut)));
            // The command runs this very binary.
            const QString program = full.section(QStringLiteral(" --run "), 0, 0);
            QVERIFY2(program == QStringLiteral("zelto") ||
                         QFileInfo(program).canonicalFilePath() ==
                             QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath(),
                     qPrintable(program));

            ZEIconButton* copy = row->findChild<ZEIconButton*>();
            QVERIFY(copy != nullptr && copy->isVisible());
            ToastProbe toast;
            QTest::mouseClick(copy, Qt::LeftButton);
            QCOMPARE(desktop.pasteboard().text(), std::optional(full));
            QCOMPARE(toast.message(), std::optional(QStringLiteral("命令已复制")));
        }
        const auto notes = tab.findChildren<TokenLabel*>();
        QVERIFY(std::any_of(notes.cbegin(), notes.cend(), [](const TokenLabel* note) {
            return note->text().contains(QStringLiteral("设置 → 键盘 → 自定义快捷键"));
        }));

        // Back where it offers them, the recorders return.
        backend->setAvailable(true);
        QVERIFY(!tab.showsCommands());
        QVERIFY(!rows.first()->findChild<ShortcutRecorder*>()->isHidden());
    }

    void aboutPage() {
        Window window;
        window.view->select(SettingsSection::about);
        window.settle();
        const QStringList texts = visibleTexts(window.view->currentPage());
        QVERIFY(texts.contains(QStringLiteral("快捷、私密、专注的 Linux OCR 助手")));
        QVERIFY(texts.contains(UpdateController::versionDisplay()));
        ZEButton* check = window.button(QStringLiteral("检查更新…"));
        QVERIFY(check != nullptr);
        QCOMPARE(check->isEnabled(), UpdateController::shared().isConfigured());
    }

    void screenshots() {
        for (bool dark : {false, true}) {
            Window window;
            AppearanceManager::apply(dark ? AppAppearanceMode::dark : AppAppearanceMode::light);
            window.view->store().addHeader();
            window.view->store().setHeader(window.view->store().customHeaders().last().id,
                                           QStringLiteral("OpenAI-Project"),
                                           QStringLiteral("proj_123"));
            for (SettingsSection section : SettingsSections::allCases()) {
                window.view->select(section);
                window.settle();
                QTest::qWait(50);
                const QImage shot = renderWidget(*window.view, Qt::transparent, 1.0);
                const QString path = QDir(testOutputDirectory())
                                         .filePath(QStringLiteral("settings-%1-%2.png")
                                                       .arg(SettingsSections::order(section))
                                                       .arg(dark ? QStringLiteral("dark")
                                                                 : QStringLiteral("light")));
                QVERIFY2(shot.save(path), qPrintable(path));
            }
        }
        AppearanceManager::apply(AppAppearanceMode::system);
    }
};

QTEST_MAIN(TestSettingsView)
#include "tst_settingsview.moc"
