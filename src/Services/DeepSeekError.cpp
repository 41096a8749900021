#include "Services/DeepSeekError.h"

#include <QTextBoundaryFinder>

namespace {

// At most shownTextLimit characters as a person counts them.
QString shown(const QString& text) {
    if (text.size() <= DeepSeekError::shownTextLimit) {
        return text;
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (graphemes.toNextBoundary() >= 0) {
        if (++count == DeepSeekError::shownTextLimit) {
            const qsizetype cut = graphemes.position();
            if (cut >= text.size()) {
                return text;
            }
            return text.left(cut) + QChar(0x2026);
        }
    }
    return text;
}

} // namespace

DeepSeekError::DeepSeekError(Fields fields)
    : ZeltoError(describe(fields))
    , m_kind(fields.kind)
    , m_text(std::move(fields.text))
    , m_type(std::move(fields.type))
    , m_code(std::move(fields.code))
    , m_status(fields.status)
    , m_body(std::move(fields.body)) {
}

QString DeepSeekError::describe(const Fields& f) {
    switch (f.kind) {
    case Kind::invalidHeader:
        if (f.text.isEmpty()) {
            return QStringLiteral("自定义 Header 格式无效。");
        }
        return QStringLiteral("Header\u201C") + f.text + QStringLiteral("\u201D格式无效。");
    case Kind::apiError:
        if (!f.code) {
            return shown(f.text);
        }
        return shown(f.text) + QStringLiteral("（") + shown(*f.code) + QStringLiteral("）");
    case Kind::httpStatus: {
        const QString head =
            QStringLiteral("请求失败（HTTP ") + QString::number(f.status) + QStringLiteral("）");
        if (!f.body || f.body->isEmpty()) {
            return head;
        }
        return head + QStringLiteral("：") + shown(*f.body);
    }
    case Kind::transport:
        return QStringLiteral("网络连接失败：") + f.text;
    case Kind::decoding:
        return QStringLiteral("响应解析失败：") + f.text;
    case Kind::missingAPIKey:
        return QStringLiteral("尚未配置 API Key 或认证 Header，请先在设置中填写。");
    case Kind::missingModel:
        return QStringLiteral("尚未填写模型名称。");
    case Kind::invalidConnectionURL:
        return QStringLiteral("连接 URL 无效，请填写完整的 HTTP 或 HTTPS 地址。");
    case Kind::invalidMaxOutputTokens:
        return QStringLiteral("最大输出 Token 必须大于 0。");
    case Kind::invalidResponse:
        return QStringLiteral("服务返回了无法识别的响应。");
    case Kind::emptyResponse:
        return QStringLiteral("服务没有返回内容，请稍后重试。");
    }
    return {};
}

DeepSeekError DeepSeekError::invalidHeader(const QString& name) {
    return DeepSeekError({Kind::invalidHeader, name, {}, {}, 0, {}});
}

DeepSeekError DeepSeekError::apiError(const QString& message, const std::optional<QString>& type,
                                      const std::optional<QString>& code) {
    return DeepSeekError({Kind::apiError, message, type, code, 0, {}});
}

DeepSeekError DeepSeekError::httpStatus(qint64 status, const std::optional<QString>& body) {
    return DeepSeekError({Kind::httpStatus, {}, {}, {}, status, body});
}

DeepSeekError DeepSeekError::transport(const QString& text) {
    return DeepSeekError({Kind::transport, text, {}, {}, 0, {}});
}

DeepSeekError DeepSeekError::decoding(const QString& text) {
    return DeepSeekError({Kind::decoding, text, {}, {}, 0, {}});
}

DeepSeekError DeepSeekError::missingAPIKey() {
    return DeepSeekError({Kind::missingAPIKey, {}, {}, {}, 0, {}});
}

DeepSeekError DeepSeekError::missingModel() {
    return DeepSeekError({Kind::missingModel, {}, {}, {}, 0, {}});
}

DeepSeekError DeepSeekError::invalidConnectionURL() {
    return DeepSeekError({Kind::invalidConnectionURL, {}, {}, {}, 0, {}});
}

DeepSeekError DeepSeekError::invalidMaxOutputTokens() {
    return DeepSeekError({Kind::invalidMaxOutputTokens, {}, {}, {}, 0, {}});
}

DeepSeekError DeepSeekError::invalidResponse() {
    return DeepSeekError({Kind::invalidResponse, {}, {}, {}, 0, {}});
}

DeepSeekError DeepSeekError::emptyResponse() {
    return DeepSeekError({Kind::emptyResponse, {}, {}, {}, 0, {}});
}

bool DeepSeekError::operator==(const DeepSeekError& other) const {
    return m_kind == other.m_kind && m_text == other.m_text && m_type == other.m_type &&
           m_code == other.m_code && m_status == other.m_status && m_body == other.m_body;
}

DeepSeekError DeepSeekError::withTexts(const std::function<QString(const QString&)>& map) const {
    const auto mapOptional = [&map](const std::optional<QString>& text) -> std::optional<QString> {
        if (!text) {
            return std::nullopt;
        }
        return map(*text);
    };
    return DeepSeekError({m_kind, map(m_text), mapOptional(m_type), mapOptional(m_code), m_status,
                          mapOptional(m_body)});
}
