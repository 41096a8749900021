#include "support/TextField.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

namespace {

constexpr int replyTimeout = 15000;

} // namespace

TextField::TextField(const QStringList& arguments) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(ZELTO_TEXTFIELD_HELPER_PATH), arguments);
}

TextField::~TextField() {
    if (m_process.state() != QProcess::NotRunning) {
        send({{QStringLiteral("cmd"), QStringLiteral("quit")}});
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool TextField::show(const QString& text, int selectionStart, int selectionLength) {
    return request({{QStringLiteral("cmd"), QStringLiteral("show")},
                    {QStringLiteral("text"), text},
                    {QStringLiteral("selectionStart"), selectionStart},
                    {QStringLiteral("selectionLength"), selectionLength}},
                   QStringLiteral("ready"))
        .has_value();
}

bool TextField::setClipboard(const Formats& formats) {
    QJsonObject encoded;
    for (auto it = formats.begin(); it != formats.end(); ++it) {
        encoded.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
    }
    return request({{QStringLiteral("cmd"), QStringLiteral("setClipboard")},
                    {QStringLiteral("formats"), encoded}},
                   QStringLiteral("clipboardSet"))
        .has_value();
}

bool TextField::setClipboardImage() {
    return request({{QStringLiteral("cmd"), QStringLiteral("setClipboardImage")}},
                   QStringLiteral("clipboardSet"))
        .has_value();
}

bool TextField::setPrimary(const QString& text, int repeat) {
    return request({{QStringLiteral("cmd"), QStringLiteral("setPrimary")},
                    {QStringLiteral("text"), text},
                    {QStringLiteral("repeat"), repeat}},
                   QStringLiteral("primarySet"))
        .has_value();
}

std::optional<TextField::Formats> TextField::clipboard() {
    const auto reply = request({{QStringLiteral("cmd"), QStringLiteral("readClipboard")}},
                               QStringLiteral("clipboard"));
    if (!reply) {
        return std::nullopt;
    }
    Formats formats;
    const QJsonObject encoded = reply->value(QStringLiteral("formats")).toObject();
    for (auto it = encoded.begin(); it != encoded.end(); ++it) {
        formats.insert(it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()));
    }
    return formats;
}

std::optional<QString> TextField::text() {
    const auto reply = state();
    if (!reply) {
        return std::nullopt;
    }
    return reply->value(QStringLiteral("text")).toString();
}

int TextField::keys() {
    const auto reply = state();
    return reply ? reply->value(QStringLiteral("keys")).toInt() : -1;
}

std::optional<QJsonObject> TextField::state() {
    return request({{QStringLiteral("cmd"), QStringLiteral("state")}}, QStringLiteral("state"));
}

void TextField::send(const QJsonObject& command) {
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
}

std::optional<QJsonObject> TextField::request(const QJsonObject& command, const QString& event) {
    send(command);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < replyTimeout && m_process.state() != QProcess::NotRunning) {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QJsonObject reply = QJsonDocument::fromJson(m_buffer.left(end)).object();
            m_buffer.remove(0, end + 1);
            if (reply.value(QStringLiteral("event")).toString() == event) {
                return reply;
            }
        }
        QTest::qWait(10);
    }
    return std::nullopt;
}
