#include "Features/Settings/AboutTab.h"

#include "Core/Theme/FormControls.h"
#include "Core/Theme/ImageAssets.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/ZEButton.h"
#include "Features/Settings/SettingsLayout.h"
#include "Features/Updates/UpdateController.h"

#include <QLabel>
#include <QVBoxLayout>

AboutTab::AboutTab(UpdateController& updates, QWidget* parent)
    : QWidget(parent) {
    auto* page = new SettingsPage(QStringLiteral("关于"),
                                  QStringLiteral("快捷、私密、专注的 Linux OCR 助手"), true, this);

    auto* surface = new QWidget();
    zeSurface(surface, 10, false);
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(0, 44, 0, 44);
    column->setSpacing(18);

    auto* mascot = new QLabel();
    mascot->setAccessibleName(QStringLiteral("Zelto"));
    if (const auto image = ImageAssets::icon(ImageAssets::aboutMascot)) {
        mascot->setPixmap(image->pixmap(QSize(300, 300)));
    }
    mascot->setAlignment(Qt::AlignCenter);
    column->addWidget(mascot, 0, Qt::AlignHCenter);

    // The text overlaps the lower part of the picture.
    auto* text = new QWidget();
    auto* textLayout = new QVBoxLayout(text);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(5);
    auto* name = new TokenLabel(QStringLiteral("Zelto"), Theme::ColorToken::ink);
    QFont nameFont = Theme::title();
    nameFont.setPixelSize(24);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignCenter);
    textLayout->addWidget(name);
    auto* version = new TokenLabel(UpdateController::versionDisplay(), Theme::ColorToken::ink3);
    version->setObjectName(QStringLiteral("version"));
    version->setFont(Theme::caption());
    version->setAlignment(Qt::AlignCenter);
    textLayout->addWidget(version);
    column->addWidget(text);
    column->setSpacing(18);
    auto* check = new ZEButton(QStringLiteral("检查更新…"), {ZEButtonStyle::Kind::secondary, true});
    check->setEnabled(updates.isConfigured());
    connect(check, &QAbstractButton::clicked, this, [&updates] { updates.checkForUpdates(); });
    column->addWidget(check, 0, Qt::AlignHCenter);

    page->addWidget(surface);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(page);
}
