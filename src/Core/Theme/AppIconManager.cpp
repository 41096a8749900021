#include "Core/Theme/AppIconManager.h"

#include "Core/Theme/ImageAssets.h"
#include "Platform/Preferences/Preferences.h"

#include <QGuiApplication>

namespace {

QString assetName(EntranceIconStyle style) {
    return style == EntranceIconStyle::dark ? ImageAssets::entranceIconDark
                                            : ImageAssets::entranceIconLight;
}

} // namespace

AppIconManager& AppIconManager::shared() {
    static AppIconManager* instance = new AppIconManager();
    return *instance;
}

AppIconManager::AppIconManager()
    : m_style(AppConfig::entranceIconStyle()) {
    m_image = ImageAssets::icon(assetName(m_style)).value_or(QGuiApplication::windowIcon());
    QGuiApplication::setWindowIcon(m_image);
}

QIcon AppIconManager::imageFor(EntranceIconStyle style) const {
    return ImageAssets::icon(assetName(style)).value_or(m_image);
}

void AppIconManager::publishImage(const QIcon& image) {
    m_image = image;
    emit imageChanged(m_image);
    QGuiApplication::setWindowIcon(m_image);
}

bool AppIconManager::select(EntranceIconStyle style) {
    if (style == m_style) {
        return true;
    }
    const bool stored = Preferences::setValue(PreferenceKeys::entranceIconStyle,
                                              EntranceIconStyles::rawValue(style));
    m_style = style;
    emit styleChanged(m_style);
    publishImage(imageFor(style));
    return stored;
}

void AppIconManager::applySavedIcon() {
    m_style = AppConfig::entranceIconStyle();
    emit styleChanged(m_style);
    publishImage(imageFor(m_style));
}
