#include "Core/Theme/ImageAssets.h"

#include <QFileInfo>

namespace {

QString& searchPath() {
    static QString folder;
    return folder;
}

} // namespace

namespace ImageAssets {

QString path(const QString& name) {
    const QString folder = searchPath().isEmpty() ? QStringLiteral(":/icons") : searchPath();
    return folder + QLatin1Char('/') + name + QStringLiteral(".svg");
}

bool exists(const QString& name) {
    return !name.isEmpty() && QFileInfo(path(name)).isFile();
}

std::optional<QIcon> icon(const QString& name) {
    if (!exists(name)) {
        return std::nullopt;
    }
    QIcon result(path(name));
    if (result.isNull()) {
        return std::nullopt;
    }
    return result;
}

void setSearchPath(const QString& folder) {
    searchPath() = folder;
}

} // namespace ImageAssets
