#include "Services/HTTPErrorBody.h"

#include "Services/EventStream.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace HTTPErrorBody {

namespace {

// Elements whose content is never shown.
const QSet<QString>& hiddenElements() {
    static const QSet<QString> names = {
        QStringLiteral("script"),   QStringLiteral("style"), QStringLiteral("noscript"),
        QStringLiteral("template"), QStringLiteral("svg"),
    };
    return names;
}

// Elements that start a line of their own.
const QSet<QString>& blockElements() {
    static const QSet<QString> names = {
        QStringLiteral("address"), QStringLiteral("article"), QStringLiteral("blockquote"),
        QStringLiteral("body"),    QStringLiteral("br"),      QStringLiteral("center"),
        QStringLiteral("dd"),      QStringLiteral("div"),     QStringLiteral("dl"),
        QStringLiteral("dt"),      QStringLiteral("footer"),  QStringLiteral("form"),
        QStringLiteral("h1"),      QStringLiteral("h2"),      QStringLiteral("h3"),
        QStringLiteral("h4"),      QStringLiteral("h5"),      QStringLiteral("h6"),
        QStringLiteral("header"),  QStringLiteral("hr"),      QStringLiteral("html"),
        QStringLiteral("li"),      QStringLiteral("main"),    QStringLiteral("nav"),
        QStringLiteral("ol"),      QStringLiteral("p"),       QStringLiteral("pre"),
        QStringLiteral("section"), QStringLiteral("table"),   QStringLiteral("td"),
        QStringLiteral("th"),      QStringLiteral("title"),   QStringLiteral("tr"),
        QStringLiteral("ul"),
    };
    return names;
}

const QHash<QString, QChar>& namedReferences() {
    static const QHash<QString, QChar> references = {
        {QStringLiteral("amp"), QLatin1Char('&')},   {QStringLiteral("lt"), QLatin1Char('<')},
        {QStringLiteral("gt"), QLatin1Char('>')},    {QStringLiteral("quot"), QLatin1Char('"')},
        {QStringLiteral("apos"), QLatin1Char('\'')}, {QStringLiteral("nbsp"), QLatin1Char(' ')},
        {QStringLiteral("copy"), QChar(0x00A9)},     {QStringLiteral("reg"), QChar(0x00AE)},
        {QStringLiteral("hellip"), QChar(0x2026)},   {QStringLiteral("mdash"), QChar(0x2014)},
        {QStringLiteral("ndash"), QChar(0x2013)},    {QStringLiteral("laquo"), QChar(0x00AB)},
        {QStringLiteral("raquo"), QChar(0x00BB)},    {QStringLiteral("middot"), QChar(0x00B7)},
    };
    return references;
}

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') ||
           c == QLatin1Char(':');
}

// The character reference at `at` ("&amp;", "&#38;", "&#x26;"): its text
// and length, or nullopt when it is none (the "&" is then shown as it is).
std::optional<std::pair<QString, qsizetype>> reference(QStringView html, qsizetype at) {
    // Its ";" is looked for within the longest reference only: a search to
    // the end for every "&" of a page with few ";" grows with the square of
    // its size, on the main thread.
    const qsizetype longest = 12;
    const qsizetype semicolon =
        html.sliced(at + 1, std::min(longest, html.size() - at - 1)).indexOf(QLatin1Char(';'));
    if (semicolon < 0) {
        return std::nullopt;
    }
    const qsizetype end = at + 1 + semicolon;
    const QStringView name = html.sliced(at + 1, end - at - 1);
    const qsizetype length = end - at + 1;
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const uint code =
            name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'))
                ? name.sliced(2).toUInt(&ok, 16)
                : name.sliced(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return std::nullopt;
        }
        const char32_t character = code;
        return std::pair{QString::fromUcs4(&character, 1), length};
    }
    const auto found = namedReferences().constFind(name.toString());
    if (found == namedReferences().cend()) {
        return std::nullopt;
    }
    return std::pair{QString(*found), length};
}

// Every line trimmed and its white space collapsed; blank lines dropped.
QString tidyLines(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString simplified = line.simplified();
        if (!simplified.isEmpty()) {
            lines.append(simplified);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

bool looksLikeHTML(QStringView text) {
    qsizetype at = 0;
    while (at < text.size() && (text.at(at).isSpace() || text.at(at) == QChar(0xFEFF))) {
        ++at;
    }
    if (at + 1 >= text.size() || text.at(at) != QLatin1Char('<')) {
        return false;
    }
    const QChar next = text.at(at + 1);
    if (!next.isLetter() && next != QLatin1Char('!') && next != QLatin1Char('?')) {
        return false;
    }
    return text.contains(QLatin1String("</")) ||
           text.sliced(at).startsWith(QLatin1String("<!doctype html"), Qt::CaseInsensitive);
}

QString textOfHTML(QStringView html) {
    QString body;
    QString title;
    bool inTitle = false;
    qsizetype at = 0;
    const qsizetype size = html.size();
    const auto append = [&](QStringView piece) {
        (inTitle ? title : body) += piece;
    };
    while (at < size) {
        const QChar c = html.at(at);
        if (c == QLatin1Char('&')) {
            if (const auto decoded = reference(html, at)) {
                append(decoded->first);
                at += decoded->second;
                continue;
            }
            append(html.sliced(at, 1));
            ++at;
            continue;
        }
        if (c != QLatin1Char('<') || at + 1 >= size) {
            // Line breaks in the source are white space like any other.
            append(c.isSpace() ? QStringView(u" ") : html.sliced(at, 1));
            ++at;
            continue;
        }
        if (html.sliced(at).startsWith(QLatin1String("<!--"))) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), at + 4);
            at = end < 0 ? size : end + 3;
            continue;
        }
        const QChar next = html.at(at + 1);
        const bool closing = next == QLatin1Char('/');
        if (!closing && !next.isLetter() && next != QLatin1Char('!') && next != QLatin1Char('?')) {
            append(html.sliced(at, 1)); // a "<" in the text
            ++at;
            continue;
        }
        // The tag runs to the first ">" outside a quoted attribute value.
        qsizetype end = at + 1;
        QChar quote;
        while (end < size) {
            const QChar t = html.at(end);
            if (!quote.isNull()) {
                if (t == quote) {
                    quote = QChar();
                }
            } else if (t == QLatin1Char('"') || t == QLatin1Char('\'')) {
                quote = t;
            } else if (t == QLatin1Char('>')) {
                break;
            }
            ++end;
        }
        qsizetype nameStart = at + (closing ? 2 : 1);
        qsizetype nameEnd = nameStart;
        while (nameEnd < end && isNameChar(html.at(nameEnd))) {
            ++nameEnd;
        }
        const QString name = html.sliced(nameStart, nameEnd - nameStart).toString().toLower();
        at = end + 1;
        if (!closing && hiddenElements().contains(name)) {
            // Skip to the element's own end tag.
            const QString endTag = QStringLiteral("</") + name;
            const qsizetype close = html.indexOf(endTag, at, Qt::CaseInsensitive);
            if (close < 0) {
                at = size;
            } else {
                const qsizetype closeEnd = html.indexOf(QLatin1Char('>'), close);
                at = closeEnd < 0 ? size : closeEnd + 1;
            }
            continue;
        }
        if (name == QLatin1String("title")) {
            inTitle = !closing;
            continue;
        }
        // Inline elements join their text to what surrounds them.
        if (blockElements().contains(name)) {
            body += QLatin1Char('\n');
        }
    }
    const QString text = tidyLines(body);
    return text.isEmpty() ? tidyLines(title) : text;
}

std::optional<QString> text(const QByteArray& body, bool truncated) {
    QByteArray bytes = body;
    if (truncated) {
        // The cut may have split a UTF-8 sequence: drop its start.
        qsizetype lead = bytes.size() - 1;
        int continuation = 0;
        while (lead >= 0 && continuation < 4 &&
               (static_cast<unsigned char>(bytes.at(lead)) & 0xC0) == 0x80) {
            --lead;
            ++continuation;
        }
        if (lead >= 0) {
            const auto first = static_cast<unsigned char>(bytes.at(lead));
            const int expected = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
            if (expected > continuation + 1) {
                bytes.truncate(lead);
            }
        }
    }
    std::optional<QString> decoded = utf8Text(bytes);
    if (!decoded) {
        return std::nullopt;
    }
    QString result = looksLikeHTML(*decoded) ? textOfHTML(*decoded) : *decoded;
    if (truncated) {
        result += QChar(0x2026);
    }
    return result;
}

} // namespace HTTPErrorBody
