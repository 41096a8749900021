// Renders every design-system control, in light and in dark, into PNGs
// under the test output folder for a person to look at.

#include "Core/Theme/AppIconManager.h"
#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/ImageAssets.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Core/Theme/ZEBrandMark.h"
#include "Core/Theme/ZEButton.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZEPixelLoader.h"
#include "Core/Theme/ZEStatusPill.h"
#include "support/FakeSystemAppearance.h"
#include "support/TestEnvironment.h"
#include "support/WidgetRendering.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using Theme::ColorToken;
using Kind = ZEButtonStyle::Kind;

namespace {

QLabel* label(const QString& text, QFont font, ColorToken token, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setFont(font);
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, Theme::color(token, parent));
    result->setPalette(palette);
    return result;
}

QWidget* card(const QString& title, QVBoxLayout* page, QWidget* parent) {
    auto* surface = new QWidget(parent);
    zeSurface(surface);
    auto* layout = new QVBoxLayout(surface);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(10);
    layout->addWidget(label(title, Theme::headline(), ColorToken::ink, surface));
    page->addWidget(surface);
    return surface;
}

QHBoxLayout* row(QWidget* surface) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(8);
    static_cast<QVBoxLayout*>(surface->layout())->addLayout(layout);
    return layout;
}

struct Gallery {
    QWidget window;
    QList<ZEButton*> pressed;
    QList<ZEIconButton*> pressedIcons;
};

std::unique_ptr<Gallery> buildGallery(const QString& appearanceName) {
    auto gallery = std::make_unique<Gallery>();
    QWidget* window = &gallery->window;
    zeWindowBackground(window);
    auto* page = new QVBoxLayout(window);
    page->setContentsMargins(20, 18, 20, 20);
    page->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new ZEBrandMark(40, window));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
        label(QStringLiteral("Zelto 设计系统"), Theme::title(), ColorToken::ink, window));
    titles->addWidget(label(appearanceName, Theme::caption(), ColorToken::ink3, window));
    header->addLayout(titles);
    header->addStretch();
    page->addLayout(header);

    const QList<QPair<QString, Kind>> kinds = {{QStringLiteral("主要"), Kind::primary},
                                               {QStringLiteral("次要"), Kind::secondary},
                                               {QStringLiteral("幽灵"), Kind::ghost},
                                               {QStringLiteral("删除"), Kind::danger}};
    QWidget* buttons = card(QStringLiteral("按钮 ZEButtonStyle"), page, window);
    for (bool compact : {false, true}) {
        for (const QString& state :
             {QStringLiteral("常规"), QStringLiteral("按下"), QStringLiteral("停用")}) {
            QHBoxLayout* line = row(buttons);
            auto* caption =
                label((compact ? QStringLiteral("紧凑 · ") : QStringLiteral("标准 · ")) + state,
                      Theme::caption(), ColorToken::ink3, buttons);
            caption->setFixedWidth(72);
            line->addWidget(caption);
            for (const auto& [name, kind] : kinds) {
                auto* button =
                    new ZEButton(name + QStringLiteral(" Button"), {kind, compact}, buttons);
                if (kind == Kind::primary) {
                    button->setIcon(ZEIcon::sparkles);
                }
                if (state == QStringLiteral("按下")) {
                    gallery->pressed.append(button);
                }
                if (state == QStringLiteral("停用")) {
                    button->setEnabled(false);
                }
                line->addWidget(button);
            }
            line->addStretch();
        }
    }

    QWidget* controls = card(QStringLiteral("图标按钮 · 状态 · 加载"), page, window);
    QHBoxLayout* iconLine = row(controls);
    for (ZEIcon icon : {ZEIcon::copy, ZEIcon::volume, ZEIcon::refresh, ZEIcon::close,
                        ZEIcon::settings, ZEIcon::trash}) {
        auto* button = new ZEIconButton(icon, controls);
        if (icon == ZEIcon::refresh) {
            gallery->pressedIcons.append(button);
        }
        iconLine->addWidget(button);
    }
    iconLine->addSpacing(12);
    const QList<QPair<QString, ZEStatusPill::Kind>> pills = {
        {QStringLiteral("空闲"), ZEStatusPill::Kind::neutral},
        {QStringLiteral("翻译中"), ZEStatusPill::Kind::active},
        {QStringLiteral("已连接"), ZEStatusPill::Kind::success},
        {QStringLiteral("即将过期"), ZEStatusPill::Kind::warning},
        {QStringLiteral("连接失败"), ZEStatusPill::Kind::error}};
    for (const auto& [text, kind] : pills) {
        iconLine->addWidget(new ZEStatusPill(text, kind, controls));
    }
    iconLine->addSpacing(12);
    iconLine->addWidget(new ZEPixelLoader(ColorToken::accentInk, controls));
    iconLine->addWidget(new ZEPixelLoader(ColorToken::ink2, controls));
    iconLine->addStretch();

    QWidget* icons = card(QStringLiteral("图标 ZEIcon"), page, window);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(8);
    static_cast<QVBoxLayout*>(icons->layout())->addLayout(grid);
    const QList<ZEIcon> cases = ZEIcons::allCases();
    for (int i = 0; i < cases.size(); ++i) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(3);
        auto* icon = new ZEAnimatedIcon(cases[i], 18, true, icons);
        cell->addWidget(icon, 0, Qt::AlignHCenter);
        QString name = ZEIcons::rawValue(cases[i]).mid(8);
        cell->addWidget(
            label(name, Theme::font(Theme::TypeStyle::caption), ColorToken::ink3, icons), 0,
            Qt::AlignHCenter);
        grid->addLayout(cell, i / 8, i % 8);
    }

    QWidget* colors = card(QStringLiteral("颜色 Theme::ColorToken"), page, window);
    auto* swatches = new QGridLayout;
    swatches->setHorizontalSpacing(10);
    swatches->setVerticalSpacing(6);
    static_cast<QVBoxLayout*>(colors->layout())->addLayout(swatches);
    const QStringList tokenNames = {QStringLiteral("page"),
                                    QStringLiteral("canvas"),
                                    QStringLiteral("inset"),
                                    QStringLiteral("hover"),
                                    QStringLiteral("ink"),
                                    QStringLiteral("ink2"),
                                    QStringLiteral("ink3"),
                                    QStringLiteral("accent"),
                                    QStringLiteral("accentInk"),
                                    QStringLiteral("accentTint"),
                                    QStringLiteral("accentForeground"),
                                    QStringLiteral("green"),
                                    QStringLiteral("orange"),
                                    QStringLiteral("red")};
    const QList<ColorToken> tokens = Theme::allColorTokens();
    for (int i = 0; i < tokens.size(); ++i) {
        auto* swatch = new QLabel(colors);
        swatch->setFixedSize(28, 20);
        const QColor fill = Theme::color(tokens[i], colors);
        swatch->setStyleSheet(
            QStringLiteral("background: rgba(%1, %2, %3, %4); border: 1px solid %5;"
                           " border-radius: 4px;")
                .arg(fill.red())
                .arg(fill.green())
                .arg(fill.blue())
                .arg(fill.alphaF())
                .arg(Theme::color(ColorToken::hover, colors).name()));
        auto* cell = new QHBoxLayout;
        cell->setSpacing(6);
        cell->addWidget(swatch);
        cell->addWidget(label(tokenNames[i], Theme::mono(), ColorToken::ink2, colors));
        cell->addStretch();
        swatches->addLayout(cell, i / 4, i % 4);
    }

    QWidget* type = card(QStringLiteral("文字与表面"), page, window);
    type->layout()->addWidget(
        label(QStringLiteral("title 识别并翻译屏幕文字"), Theme::title(), ColorToken::ink, type));
    type->layout()->addWidget(
        label(QStringLiteral("headline 翻译结果"), Theme::headline(), ColorToken::ink, type));
    type->layout()->addWidget(label(QStringLiteral("body 正文文字 The quick brown fox"),
                                    Theme::body(), ColorToken::ink, type));
    type->layout()->addWidget(
        label(QStringLiteral("bodyMedium 强调正文"), Theme::bodyMedium(), ColorToken::ink2, type));
    type->layout()->addWidget(label(QStringLiteral("caption 说明文字 Super+Shift+T"),
                                    Theme::caption(), ColorToken::ink3, type));
    type->layout()->addWidget(label(QStringLiteral("mono 0123456789 {\"model\": \"gpt\"}"),
                                    Theme::mono(), ColorToken::accentInk, type));
    auto* field = new QLineEdit(type);
    field->setFrame(false);
    field->setPlaceholderText(QStringLiteral("搜索历史记录"));
    field->setFixedSize(220, 32);
    field->setTextMargins(10, 0, 10, 0);
    QPalette fieldPalette = field->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(fieldPalette);
    field->setFont(Theme::body());
    zeControlBackground(field);
    type->layout()->addWidget(field);

    window->resize(window->sizeHint().expandedTo(QSize(760, 0)));
    return gallery;
}

QImage appIconSheet(bool dark) {
    const QColor background =
        Theme::color(ColorToken::page, dark ? Theme::Appearance::dark : Theme::Appearance::light);
    QImage sheet(QSize(720, 160) * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2);
    sheet.fill(background);
    QPainter painter(&sheet);
    int x = 16;
    for (const QString& name : {ImageAssets::entranceIconLight, ImageAssets::entranceIconDark}) {
        const QIcon icon = ImageAssets::icon(name).value_or(QIcon());
        for (int size : {128, 64, 32, 16}) {
            icon.paint(&painter, QRect(x, 16 + (128 - size) / 2, size, size));
            x += size + 8;
        }
        x += 8;
    }
    // The status-bar template, tinted as a tray would show it, and the mascot.
    const QIcon status = ImageAssets::icon(ImageAssets::statusBarIcon).value_or(QIcon());
    QPixmap tinted = status.pixmap(QSize(18, 18), 2.0);
    {
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), dark ? Qt::white : Qt::black);
    }
    painter.drawPixmap(QPoint(16, 148 - 18), tinted);
    ImageAssets::icon(ImageAssets::aboutMascot)
        .value_or(QIcon())
        .paint(&painter, QRect(x, 16, 128, 128));
    painter.end();
    return sheet;
}

} // namespace

class TestThemeGallery : public QObject {
    Q_OBJECT

private slots:
    void renderGallery_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void renderGallery() {
        QFETCH(bool, dark);
        TestEnvironment environment;
        AppIconManager::shared().applySavedIcon();
        ScopedFakeAppearance fake;
        AppearanceManager::apply(dark ? AppAppearanceMode::dark : AppAppearanceMode::light);
        if (dark) {
            AppIconManager::shared().select(EntranceIconStyle::dark);
        }

        auto gallery = buildGallery(dark ? QStringLiteral("深色外观 · dark")
                                         : QStringLiteral("浅色外观 · light"));
        gallery->window.show();
        for (ZEButton* button : gallery->pressed) {
            QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        }
        for (ZEIconButton* button : gallery->pressedIcons) {
            QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        }
        for (ZEButton* button : gallery->pressed) {
            QTRY_COMPARE_WITH_TIMEOUT(button->pressAmount(), 1.0, 10000);
        }

        const QImage image = renderWidget(gallery->window, Qt::transparent, 2.0);
        const QString name =
            dark ? QStringLiteral("gallery-dark.png") : QStringLiteral("gallery-light.png");
        const QString path = QDir(testOutputDirectory()).filePath(name);
        QVERIFY(image.save(path));
        QVERIFY(QFileInfo(path).size() > 10000);
        VERIFY_COLOR(image.pixelColor(2, 2), Theme::color(ColorToken::page, &gallery->window));

        const QString icons = QDir(testOutputDirectory())
                                  .filePath(dark ? QStringLiteral("app-icons-dark.png")
                                                 : QStringLiteral("app-icons-light.png"));
        QVERIFY(appIconSheet(dark).save(icons));

        for (ZEButton* button : gallery->pressed) {
            QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
        }
        AppIconManager::shared().select(EntranceIconStyle::light);
    }
};

QTEST_MAIN(TestThemeGallery)
#include "tst_themegallery.moc"
