#include "Platform/Locale/SystemLanguages.h"

#include <QLocale>
#include <QRegularExpression>

#include <mutex>

namespace {

std::mutex overrideMutex;
std::optional<QStringList> overrideLanguages;

bool isScript(const QString& piece) {
    return piece.size() == 4;
}

bool isRegion(const QString& piece) {
    if (piece.size() == 2) {
        return piece.at(0).isLetter() && piece.at(1).isLetter();
    }
    return piece.size() == 3 && piece.at(0).isDigit() && piece.at(1).isDigit() &&
           piece.at(2).isDigit();
}

QString chineseScriptForRegion(const QString& region) {
    const QString upper = region.toUpper();
    if (upper == QLatin1String("TW") || upper == QLatin1String("HK") ||
        upper == QLatin1String("MO")) {
        return QStringLiteral("Hant");
    }
    return QStringLiteral("Hans");
}

// One UI language in Mac form, or an empty string for no language.
QString macTag(QString tag) {
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    // Drop an encoding or modifier ("en_US.UTF-8", "de_DE@euro").
    const qsizetype cut = tag.indexOf(QRegularExpression(QStringLiteral("[.@]")));
    if (cut >= 0) {
        tag.truncate(cut);
    }
    if (tag.isEmpty() || tag == QLatin1String("C") || tag == QLatin1String("POSIX")) {
        return {};
    }
    QStringList pieces = tag.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) {
        return {};
    }
    if (pieces.first().compare(QLatin1String("zh"), Qt::CaseInsensitive) == 0) {
        const bool hasScript = pieces.size() > 1 && isScript(pieces.at(1));
        if (!hasScript) {
            const QString region =
                pieces.size() > 1 && isRegion(pieces.at(1)) ? pieces.at(1) : QString();
            pieces.insert(1, chineseScriptForRegion(region));
        }
    }
    return pieces.join(QLatin1Char('-'));
}

} // namespace

namespace SystemLanguages {

QStringList fromUiLanguages(const QStringList& uiLanguages) {
    QStringList result;
    for (const QString& language : uiLanguages) {
        const QString tag = macTag(language);
        if (!tag.isEmpty() && !result.contains(tag)) {
            result.append(tag);
        }
    }
    return result;
}

QStringList preferredLanguages() {
    {
        std::lock_guard lock(overrideMutex);
        if (overrideLanguages) {
            return *overrideLanguages;
        }
    }
    return fromUiLanguages(QLocale::system().uiLanguages());
}

void setOverride(const std::optional<QStringList>& languages) {
    std::lock_guard lock(overrideMutex);
    overrideLanguages = languages;
}

std::optional<QString> englishDisplayName(const QString& identifier) {
    QString tag = identifier;
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QStringList pieces = tag.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) {
        return std::nullopt;
    }
    const QLocale::Language language = QLocale::codeToLanguage(pieces.first());
    if (language == QLocale::AnyLanguage || language == QLocale::C) {
        return std::nullopt;
    }
    QStringList details;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        if (isScript(piece)) {
            const QLocale::Script script = QLocale::codeToScript(piece);
            if (script == QLocale::SimplifiedHanScript) {
                details.append(QStringLiteral("Simplified"));
            } else if (script == QLocale::TraditionalHanScript) {
                details.append(QStringLiteral("Traditional"));
            } else if (script != QLocale::AnyScript) {
                details.append(QLocale::scriptToString(script));
            }
        } else if (isRegion(piece)) {
            const QLocale::Territory territory = QLocale::codeToTerritory(piece);
            if (territory != QLocale::AnyTerritory) {
                details.append(QLocale::territoryToString(territory));
            }
        }
    }
    QString name = QLocale::languageToString(language);
    if (!details.isEmpty()) {
        name += QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return name;
}

} // namespace SystemLanguages
