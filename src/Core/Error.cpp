#include "Core/Error.h"

ZeltoError::ZeltoError(QString description)
    : m_description(std::move(description))
    , m_utf8(m_description.toUtf8()) {
}

const char* ZeltoError::what() const noexcept {
    return m_utf8.constData();
}

CancellationError::CancellationError()
    : ZeltoError(QStringLiteral("操作已取消。")) {
}

QString describeError(std::exception_ptr error) {
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const ZeltoError& known) {
        return known.description();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}
