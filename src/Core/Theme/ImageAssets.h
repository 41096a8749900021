#pragma once

#include <QIcon>
#include <QString>

#include <optional>

// The application's named images ("EntranceIconLight", "StatusBarIcon",
// "AboutMascot", the "ZELucide…" glyphs), SVGs in the Qt resources under
// :/icons. Tests point the lookup at another folder.
namespace ImageAssets {

inline const QString entranceIconLight = QStringLiteral("EntranceIconLight");
inline const QString entranceIconDark = QStringLiteral("EntranceIconDark");
inline const QString statusBarIcon = QStringLiteral("StatusBarIcon");
inline const QString aboutMascot = QStringLiteral("AboutMascot");

// The file of the named image (it may not exist).
QString path(const QString& name);
bool exists(const QString& name);
// The named image as a scalable icon; nullopt when there is no such asset.
std::optional<QIcon> icon(const QString& name);

// Looks images up in this folder instead (empty: the resources again).
void setSearchPath(const QString& folder);

} // namespace ImageAssets
