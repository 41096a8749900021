#include "Services/JSONCoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <array>
#include <cmath>

namespace JSONCoding {

namespace {

QString quoted(QLatin1StringView key) {
    return QStringLiteral("\u201C") + key + QStringLiteral("\u201D");
}

[[noreturn]] void missing(QLatin1StringView key) {
    throw DecodingError(QStringLiteral("缺少字段") + quoted(key) + QStringLiteral("。"));
}

[[noreturn]] void wrongType(QLatin1StringView key, const QString& expected) {
    throw DecodingError(QStringLiteral("字段") + quoted(key) + QStringLiteral("应为") + expected +
                        QStringLiteral("。"));
}

QJsonValue present(const QJsonObject& parent, QLatin1StringView key) {
    const auto it = parent.constFind(key);
    if (it == parent.constEnd() || it->isNull() || it->isUndefined()) {
        missing(key);
    }
    return *it;
}

std::optional<QJsonValue> presentOrAbsent(const QJsonObject& parent, QLatin1StringView key) {
    const auto it = parent.constFind(key);
    if (it == parent.constEnd() || it->isNull() || it->isUndefined()) {
        return std::nullopt;
    }
    return *it;
}

const QString objectWord = QStringLiteral("对象");
const QString arrayWord = QStringLiteral("数组");
const QString stringWord = QStringLiteral("字符串");

} // namespace

QJsonObject parseObject(QByteArrayView bytes) {
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), bytes.size()), &error);
    if (error.error != QJsonParseError::NoError) {
        throw DecodingError(
            QStringLiteral("数据不是有效的 JSON（第 %1 字节处）。").arg(error.offset + 1));
    }
    if (!document.isObject()) {
        throw DecodingError(QStringLiteral("数据的顶层不是 JSON 对象。"));
    }
    return document.object();
}

QJsonObject requiredObject(const QJsonObject& parent, QLatin1StringView key) {
    const QJsonValue value = present(parent, key);
    if (!value.isObject()) {
        wrongType(key, objectWord);
    }
    return value.toObject();
}

QJsonArray requiredArray(const QJsonObject& parent, QLatin1StringView key) {
    const QJsonValue value = present(parent, key);
    if (!value.isArray()) {
        wrongType(key, arrayWord);
    }
    return value.toArray();
}

QString requiredString(const QJsonObject& parent, QLatin1StringView key) {
    const QJsonValue value = present(parent, key);
    if (!value.isString()) {
        wrongType(key, stringWord);
    }
    return value.toString();
}

std::optional<QJsonObject> optionalObject(const QJsonObject& parent, QLatin1StringView key) {
    const auto value = presentOrAbsent(parent, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isObject()) {
        wrongType(key, objectWord);
    }
    return value->toObject();
}

std::optional<QString> optionalString(const QJsonObject& parent, QLatin1StringView key) {
    const auto value = presentOrAbsent(parent, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isString()) {
        wrongType(key, stringWord);
    }
    return value->toString();
}

QJsonObject objectElement(const QJsonValue& element, QLatin1StringView arrayKey) {
    if (!element.isObject()) {
        throw DecodingError(QStringLiteral("数组") + quoted(arrayKey) +
                            QStringLiteral("的元素应为对象。"));
    }
    return element.toObject();
}

QJsonValue finiteNumber(double value, QLatin1StringView key) {
    if (!std::isfinite(value)) {
        throw EncodingError(QStringLiteral("无法写入请求：") + quoted(key) +
                            QStringLiteral("必须是有限的数值。"));
    }
    return QJsonValue(value);
}

namespace {

// The bytes a string's text runs through without a closer look.
constexpr std::array<bool, 256> plainStringBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) {
        plain[c] = c != '"' && c != '\\';
    }
    return plain;
}();

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of four hex digits, or -1.
int hexValue(const char* digits) {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = digits[i];
        value <<= 4;
        if (isDigit(c)) {
            value |= c - '0';
        } else if (c >= 'a' && c <= 'f') {
            value |= c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            value |= c - 'A' + 10;
        } else {
            return -1;
        }
    }
    return value;
}

bool isHighSurrogate(int unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(int unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The length of the well-formed UTF-8 sequence at begin (no overlong form,
// no surrogate, nothing past U+10FFFF), or 0.
qsizetype utf8SequenceLength(const char* begin, const char* end) {
    const auto byte = [&](qsizetype i) {
        return static_cast<unsigned char>(begin[i]);
    };
    const auto continuation = [&](qsizetype i) {
        return (byte(i) & 0xC0) == 0x80;
    };
    const unsigned char lead = byte(0);
    qsizetype length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;
        secondHigh = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (end - begin < length || byte(1) < secondLow || byte(1) > secondHigh) {
        return 0;
    }
    for (qsizetype i = 2; i < length; ++i) {
        if (!continuation(i)) {
            return 0;
        }
    }
    return length;
}

// The length of the escape at begin (a backslash), or 0 when QJsonDocument
// might read it otherwise: an unknown escape, a lone surrogate.
qsizetype escapeLength(const char* begin, const char* end) {
    if (end - begin < 2) {
        return 0;
    }
    const char kind = begin[1];
    if (kind != 'u') {
        return std::string_view("\"\\/bfnrt").find(kind) == std::string_view::npos ? 0 : 2;
    }
    // \uXXXX, a surrogate only as the first half of a pair.
    const int unit = end - begin >= 6 ? hexValue(begin + 2) : -1;
    if (unit < 0 || isLowSurrogate(unit)) {
        return 0;
    }
    if (!isHighSurrogate(unit)) {
        return 6;
    }
    const char* low = begin + 6;
    if (end - low < 6 || low[0] != '\\' || low[1] != 'u' || !isLowSurrogate(hexValue(low + 2))) {
        return 0;
    }
    return 12;
}

// Whether a string's text starts with U+FEFF, raw or escaped: decoding UTF-8
// drops it there as a byte order mark, while QJsonDocument keeps it.
bool startsWithByteOrderMark(const char* begin, const char* end) {
    if (end - begin >= 3 && std::memcmp(begin, "\xef\xbb\xbf", 3) == 0) {
        return true;
    }
    return end - begin >= 6 && begin[0] == '\\' && begin[1] == 'u' && hexValue(begin + 2) == 0xFEFF;
}

void appendUtf8(QByteArray& bytes, char32_t codePoint) {
    if (codePoint < 0x80) {
        bytes.append(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        bytes.append(static_cast<char>(0xC0 | (codePoint >> 6)));
        bytes.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        bytes.append(static_cast<char>(0xE0 | (codePoint >> 12)));
        bytes.append(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        bytes.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        bytes.append(static_cast<char>(0xF0 | (codePoint >> 18)));
        bytes.append(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        bytes.append(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        bytes.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// The text of a string that scanString accepted, its escapes resolved.
QString unescaped(QByteArrayView raw) {
    QByteArray utf8;
    utf8.reserve(raw.size());
    const char* position = raw.begin();
    const char* end = raw.end();
    while (position < end) {
        const char* backslash = std::find(position, end, '\\');
        utf8.append(position, backslash - position);
        if (backslash == end) {
            break;
        }
        const char kind = backslash[1];
        position = backslash + 2;
        switch (kind) {
        case 'b':
            utf8.append('\b');
            break;
        case 'f':
            utf8.append('\f');
            break;
        case 'n':
            utf8.append('\n');
            break;
        case 'r':
            utf8.append('\r');
            break;
        case 't':
            utf8.append('\t');
            break;
        case 'u': {
            char32_t codePoint = static_cast<char32_t>(hexValue(position));
            position += 4;
            if (isHighSurrogate(static_cast<int>(codePoint))) {
                const auto low = static_cast<char32_t>(hexValue(position + 2));
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
                position += 6;
            }
            appendUtf8(utf8, codePoint);
            break;
        }
        default: // '"', '\\' and '/' stand for themselves
            utf8.append(kind);
        }
    }
    return QString::fromUtf8(utf8);
}

} // namespace

bool QuickReader::readString(QString& value, const QStringList& common) {
    skipWhitespace();
    QByteArrayView raw;
    bool escaped = false;
    if (!scanString(raw, escaped)) {
        return false;
    }
    if (!escaped) {
        for (const QString& text : common) {
            if (text.size() == raw.size() && text == QLatin1StringView(raw)) {
                value = text;
                return true;
            }
        }
    }
    value = escaped ? unescaped(raw) : QString::fromUtf8(raw);
    return true;
}

bool QuickReader::readOptionalString(std::optional<QString>& value) {
    if (skipNull()) {
        value.reset();
        return true;
    }
    QString text;
    if (!readString(text)) {
        return false;
    }
    value = std::move(text);
    return true;
}

bool QuickReader::skipNull() {
    skipWhitespace();
    return skipLiteral("null");
}

bool QuickReader::skipValue() {
    skipWhitespace();
    if (m_position == m_end) {
        return false;
    }
    switch (*m_position) {
    case '{':
        return readObject([this](QByteArrayView) { return skipValue(); });
    case '[':
        return readArray([this] { return skipValue(); });
    case '"': {
        QByteArrayView raw;
        bool escaped = false;
        return scanString(raw, escaped);
    }
    case 't':
        return skipLiteral("true");
    case 'f':
        return skipLiteral("false");
    case 'n':
        return skipLiteral("null");
    default:
        return skipNumber();
    }
}

bool QuickReader::atEnd() {
    skipWhitespace();
    return m_position == m_end;
}

bool QuickReader::scanString(QByteArrayView& raw, bool& escaped) {
    // A local cursor: stores through m_position could alias the text.
    const char* position = m_position;
    const char* end = m_end;
    if (position == end || *position != '"') {
        return false;
    }
    const char* begin = ++position;
    if (startsWithByteOrderMark(begin, end)) {
        return false;
    }
    escaped = false;
    while (position < end) {
        while (position < end && plainStringBytes[static_cast<unsigned char>(*position)]) {
            ++position;
        }
        if (position == end) {
            break;
        }
        const auto c = static_cast<unsigned char>(*position);
        if (c == '"') {
            raw = QByteArrayView(begin, position - begin);
            m_position = position + 1;
            return true;
        }
        if (c < 0x20) {
            return false;
        }
        if (c == '\\') {
            escaped = true;
            const qsizetype length = escapeLength(position, end);
            if (length == 0) {
                return false;
            }
            position += length;
            continue;
        }
        const qsizetype length = utf8SequenceLength(position, end);
        if (length == 0) {
            return false;
        }
        position += length;
    }
    return false;
}

bool QuickReader::skipNumber() {
    // JSON's grammar without an exponent, short enough to stay far from the
    // limits of a double.
    constexpr qsizetype maximumLength = 32;
    const char* position = m_position;
    const char* end = m_end;
    const auto skipDigits = [&] {
        while (position < end && isDigit(*position)) {
            ++position;
        }
    };
    if (position < end && *position == '-') {
        ++position;
    }
    if (position == end || !isDigit(*position)) {
        return false;
    }
    if (*position == '0') {
        ++position;
    } else {
        skipDigits();
    }
    if (position < end && *position == '.') {
        ++position;
        if (position == end || !isDigit(*position)) {
            return false;
        }
        skipDigits();
    }
    if (position < end && (*position == 'e' || *position == 'E')) {
        return false;
    }
    if (position - m_position > maximumLength) {
        return false;
    }
    m_position = position;
    return true;
}

} // namespace JSONCoding
