#include "Services/LanguageNames.h"

#include "Platform/Locale/SystemLanguages.h"
#include "Services/AppConfig.h"

#include <QHash>

namespace LanguageNames {

namespace {

// Where Qt's names differ from the ones people know ("Simplified Han").
const QHash<QString, QString>& fixedNames() {
    static const QHash<QString, QString> names = {
        {QStringLiteral("zh-Hans"), QStringLiteral("Chinese (Simplified)")},
        {QStringLiteral("zh-Hant"), QStringLiteral("Chinese (Traditional)")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("ja"), QStringLiteral("Japanese")},
        {QStringLiteral("ko"), QStringLiteral("Korean")},
        {QStringLiteral("fr"), QStringLiteral("French")},
        {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("ru"), QStringLiteral("Russian")},
    };
    return names;
}

} // namespace

QString englishName(const QString& tag) {
    const auto fixed = fixedNames().constFind(tag);
    if (fixed != fixedNames().cend()) {
        return fixed.value();
    }
    if (auto name = SystemLanguages::englishDisplayName(tag)) {
        return *name;
    }
    const QString normalized = AppConfig::normalizeLanguageTag(tag);
    const QString language = normalized.section(QLatin1Char('-'), 0, 0);
    if (!language.isEmpty()) {
        if (auto name = SystemLanguages::englishDisplayName(language)) {
            return *name;
        }
    }
    return tag;
}

} // namespace LanguageNames
