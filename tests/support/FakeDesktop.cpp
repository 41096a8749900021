#include "support/FakeDesktop.h"

#include "Platform/PlatformLayers.h"

#include <QCoroTimer>

namespace {
const QString plainText = QStringLiteral("text/plain");
}

QStringList FakePasteboard::formats() const {
    QStringList result;
    for (const Entry& entry : m_entries) {
        result.append(entry.format);
    }
    return result + m_unreadable;
}

std::optional<QByteArray> FakePasteboard::data(const QString& format) const {
    for (const Entry& entry : m_entries) {
        if (entry.format == format) {
            return entry.data;
        }
    }
    return std::nullopt;
}

std::optional<QString> FakePasteboard::text() const {
    if (const std::optional<QByteArray> bytes = data(plainText)) {
        return QString::fromUtf8(*bytes);
    }
    return std::nullopt;
}

QImage FakePasteboard::image() const {
    if (const std::optional<QByteArray> bytes = data(QStringLiteral("image/png"))) {
        return QImage::fromData(*bytes, "PNG");
    }
    return {};
}

void FakePasteboard::write(const QList<Entry>& entries) {
    m_entries = entries;
    m_unreadable.clear();
    ++m_ownWrites;
    changedBy(Holder::thisProcess);
}

void FakePasteboard::writeText(const QString& text) {
    write({{plainText, text.toUtf8()}});
}

void FakePasteboard::clear() {
    m_entries.clear();
    m_unreadable.clear();
    ++m_ownWrites;
    changedBy(Holder::nobody);
}

void FakePasteboard::setForeignContents(const QList<Entry>& entries,
                                        const QStringList& unreadable) {
    m_entries = entries;
    m_unreadable = unreadable;
    changedBy(Holder::otherApplication);
}

void FakePasteboard::setForeignText(const QString& text) {
    setForeignContents({{plainText, text.toUtf8()}});
}

void FakePasteboard::serveRequest() {
    if (m_holder == Holder::thisProcess) {
        ++m_served;
    }
}

void FakePasteboard::changedBy(Holder holder) {
    m_holder = holder;
    ++m_changeCount;
    emit changed();
}

KeyboardInjector::Availability FakeKeyboard::availability() const {
    if (!desktopAllowsKeys) {
        return Availability::unsupported;
    }
    return available ? Availability::available : Availability::refused;
}

void FakeKeyboard::releaseModifiers() {
    log.append(QStringLiteral("release modifiers"));
    held.modifiers = false;
}

void FakeKeyboard::postKeyStroke(Key key, Qt::KeyboardModifiers modifiers) {
    QString stroke;
    if (modifiers.testFlag(Qt::ControlModifier)) {
        stroke += QStringLiteral("Ctrl+");
    }
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        stroke += QStringLiteral("Shift+");
    }
    stroke += key == Key::C ? QStringLiteral("C") : QStringLiteral("V");
    log.append(stroke);
    if (onStroke) {
        onStroke(key, modifiers);
    }
}

QCoro::Task<std::optional<QString>> FakePrimarySelection::text(std::chrono::milliseconds timeout) {
    ++reads;
    lastTimeout = timeout;
    if (onRead) {
        onRead();
    }
    const std::optional<QString> answer = selected;
    co_await QCoro::sleepFor(std::min(answerAfter, timeout));
    co_return answerAfter > timeout ? std::nullopt : answer;
}

FakeDesktop::FakeDesktop()
    : m_pasteboard(std::make_shared<FakePasteboard>())
    , m_keyboard(std::make_shared<FakeKeyboard>())
    , m_primarySelection(std::make_shared<FakePrimarySelection>())
    , m_activeWindow(std::make_shared<FakeActiveWindow>()) {
    PlatformLayers::setPasteboard(m_pasteboard);
    PlatformLayers::setKeyboard(m_keyboard);
    PlatformLayers::setPrimarySelection(m_primarySelection);
    PlatformLayers::setActiveWindow(m_activeWindow);
}

FakeDesktop::~FakeDesktop() {
    PlatformLayers::setPasteboard(nullptr);
    PlatformLayers::setKeyboard(nullptr);
    PlatformLayers::setPrimarySelection(nullptr);
    PlatformLayers::setActiveWindow(nullptr);
}
