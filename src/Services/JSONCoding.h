#pragma once

#include "Core/Error.h"

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

// Strict reading of the service's JSON documents: a required member must be
// present and of its type; an optional one may be missing or null, and is
// otherwise of its type too. Members nobody names are ignored.
namespace JSONCoding {

// The JSON reader's failure; its description says what was wrong.
class DecodingError : public SystemError {
public:
    using SystemError::SystemError;
};

// The JSON writer's failure (a value JSON cannot hold).
class EncodingError : public SystemError {
public:
    using SystemError::SystemError;
};

// The document's top-level object.
QJsonObject parseObject(QByteArrayView bytes);

QJsonObject requiredObject(const QJsonObject& parent, QLatin1StringView key);
QJsonArray requiredArray(const QJsonObject& parent, QLatin1StringView key);
QString requiredString(const QJsonObject& parent, QLatin1StringView key);
std::optional<QJsonObject> optionalObject(const QJsonObject& parent, QLatin1StringView key);
std::optional<QString> optionalString(const QJsonObject& parent, QLatin1StringView key);
// An element of an array that must be an object.
QJsonObject objectElement(const QJsonValue& element, QLatin1StringView arrayKey);

// A JSON number for the value; throws EncodingError when it is not finite
// (QJsonDocument would write null).
QJsonValue finiteNumber(double value, QLatin1StringView key);

// A one-pass reader for the small, plain documents of event streams, many
// times cheaper than QJsonDocument. It gives up (returns false) on anything
// it cannot be sure QJsonDocument reads the same way: a syntax error, an
// escaped key, a number with an exponent or many digits, a lone surrogate, a
// control character or invalid UTF-8 in a string, a string that starts with
// U+FEFF, deep nesting. Its callers
// then read the text again with parseObject, so giving up changes no result.
class QuickReader {
public:
    explicit QuickReader(QByteArrayView text)
        : m_position(text.begin())
        , m_end(text.end()) {}

    // Reads an object; member(key) reads the member's value, or gives up by
    // returning false. The key is the raw text between the quotes.
    template <typename Member> bool readObject(Member&& member);
    // Reads an array; element() reads one element, or gives up.
    template <typename Element> bool readArray(Element&& element);
    // A string that is one of the common texts (plain ASCII) comes as that
    // text's shared copy: no allocation for the names every event repeats.
    bool readString(QString& value, const QStringList& common = {});
    // A string, or null as nullopt (the strict reader's "optional").
    bool readOptionalString(std::optional<QString>& value);
    // Consumes a null; false, consuming nothing, when the value is not null.
    bool skipNull();
    bool skipValue();
    // Only white space is left.
    bool atEnd();

    // For duplicate members, where QJsonDocument's choice is not ours to guess.
    static bool firstTime(bool& seen) { return !std::exchange(seen, true); }
    // Whether a key (never escaped here) is the name.
    static bool isKey(QByteArrayView key, std::string_view name) {
        return std::string_view(key.data(), key.size()) == name;
    }

private:
    static constexpr int maximumDepth = 64;

    void skipWhitespace() {
        while (m_position < m_end && (*m_position == ' ' || *m_position == '\t' ||
                                      *m_position == '\n' || *m_position == '\r')) {
            ++m_position;
        }
    }
    bool consume(char c) {
        skipWhitespace();
        if (m_position < m_end && *m_position == c) {
            ++m_position;
            return true;
        }
        return false;
    }
    bool enter(char open) {
        if (m_depth == maximumDepth || !consume(open)) {
            return false;
        }
        ++m_depth;
        return true;
    }
    // The raw text of a string and whether it holds escapes.
    bool scanString(QByteArrayView& raw, bool& escaped);
    bool skipNumber();
    template <qsizetype size> bool skipLiteral(const char (&literal)[size]) {
        constexpr qsizetype length = size - 1;
        if (m_end - m_position < length || std::memcmp(m_position, literal, length) != 0) {
            return false;
        }
        m_position += length;
        return true;
    }

    const char* m_position;
    const char* m_end;
    int m_depth = 0;
};

template <typename Member> bool QuickReader::readObject(Member&& member) {
    if (!enter('{')) {
        return false;
    }
    if (!consume('}')) {
        do {
            QByteArrayView key;
            bool escaped = false;
            skipWhitespace();
            if (!scanString(key, escaped) || escaped || !consume(':') || !member(key)) {
                return false;
            }
        } while (consume(','));
        if (!consume('}')) {
            return false;
        }
    }
    --m_depth;
    return true;
}

template <typename Element> bool QuickReader::readArray(Element&& element) {
    if (!enter('[')) {
        return false;
    }
    if (!consume(']')) {
        do {
            if (!element()) {
                return false;
            }
        } while (consume(','));
        if (!consume(']')) {
            return false;
        }
    }
    --m_depth;
    return true;
}

} // namespace JSONCoding
