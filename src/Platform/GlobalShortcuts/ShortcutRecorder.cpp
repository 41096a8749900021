#include "Platform/GlobalShortcuts/ShortcutRecorder.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

ShortcutRecorder::ShortcutRecorder(ShortcutRegistry::Name name, ShortcutRegistry& registry,
                                   QWidget* parent)
    : QLineEdit(parent)
    , m_name(std::move(name))
    , m_registry(registry) {
    setReadOnly(true);
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setDragEnabled(false);
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setPlaceholderText(placeholder());

    m_warningAction =
        addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning), QLineEdit::LeadingPosition);
    m_clearAction = addAction(style()->standardIcon(QStyle::SP_LineEditClearButton),
                              QLineEdit::TrailingPosition);
    m_clearAction->setToolTip(QStringLiteral("清除快捷键"));
    connect(m_clearAction, &QAction::triggered, this, [this] {
        stopRecording();
        store(std::nullopt);
    });

    connect(&m_registry, &ShortcutRegistry::shortcutChanged, this, [this](const QString& name) {
        if (name == m_name.rawValue()) {
            refresh();
        }
    });
    // What the desktop did with the others counts in a refusal's message.
    connect(&m_registry, &ShortcutRegistry::statusChanged, this, [this](const QString& name) {
        if (name == m_name.rawValue() ||
            m_registry.status(m_name) == ShortcutRegistry::Status::notBound) {
            refresh();
        }
    });
    refresh();
}

ShortcutRecorder::~ShortcutRecorder() {
    if (m_recording) {
        releaseKeyboard();
        m_registry.resumeBindings();
    }
}

QString ShortcutRecorder::placeholder() {
    return QStringLiteral("点击录制快捷键");
}

QString ShortcutRecorder::recordingPlaceholder() {
    return QStringLiteral("请按下快捷键…");
}

QString ShortcutRecorder::takenMessage() {
    return QStringLiteral("该快捷键已被其他程序占用，请换一个组合。");
}

QString ShortcutRecorder::notBoundMessage(int asked, int bound) {
    if (bound == 0) {
        return QStringLiteral("桌面没有绑定任何快捷键（请求了 %1 个）。").arg(asked);
    }
    return QStringLiteral("桌面只绑定了所请求的 %1 个快捷键中的 %2 个，没有绑定这一个。")
        .arg(asked)
        .arg(bound);
}

QString ShortcutRecorder::unsupportedMessage() {
    return QStringLiteral("当前桌面不支持全局快捷键。");
}

QString ShortcutRecorder::unstoredMessage() {
    return QStringLiteral("这个快捷键没有保存到设置文件，只在本次运行中有效。");
}

QString ShortcutRecorder::needsModifierMessage() {
    return QStringLiteral("快捷键需要包含 Ctrl、Alt 或 Super 键（F1–F35 可以单独使用），"
                          "否则会妨碍打字。");
}

QString ShortcutRecorder::reservedMessage(const KeyboardShortcut& shortcut) {
    return QStringLiteral("%1 用于复制、粘贴、剪切、撤销或全选，每个程序都要用到，"
                          "不能设为全局快捷键。")
        .arg(shortcut.displayText());
}

QString ShortcutRecorder::unnamedKeyMessage(const KeyboardShortcut& shortcut) {
    return QStringLiteral("%1 无法设为全局快捷键，请换一个组合。").arg(shortcut.displayText());
}

QString ShortcutRecorder::heldMessage(const KeyboardShortcut& shortcut,
                                      const QString& holderTitle) {
    return QStringLiteral("%1 已被「%2」使用，请换一个组合。")
        .arg(shortcut.displayText(), holderTitle);
}

void ShortcutRecorder::startRecording() {
    if (m_recording) {
        return;
    }
    m_recording = true;
    // The keyboard grab keeps the desktop's and our own global shortcuts
    // from swallowing the combination being recorded; our own are unbound
    // meanwhile, so one of them can be recorded again.
    m_registry.pauseBindings();
    grabKeyboard();
    refresh();
}

void ShortcutRecorder::stopRecording() {
    if (!m_recording) {
        return;
    }
    m_recording = false;
    m_refusal.clear();
    releaseKeyboard();
    m_registry.resumeBindings();
    refresh();
}

void ShortcutRecorder::store(const std::optional<KeyboardShortcut>& shortcut) {
    m_registry.setShortcut(shortcut, m_name);
    refresh();
}

void ShortcutRecorder::refuse(const QString& message) {
    m_refusal = message;
    QApplication::beep();
    refresh();
    QToolTip::showText(mapToGlobal(QPoint(0, height())), message, this);
}

void ShortcutRecorder::refresh() {
    if (m_recording) {
        setText(QString());
        setPlaceholderText(recordingPlaceholder());
        m_clearAction->setVisible(false);
        m_statusMessage = m_refusal;
    } else {
        const std::optional<KeyboardShortcut> current = m_registry.shortcut(m_name);
        setPlaceholderText(placeholder());
        setText(current ? current->displayText() : QString());
        m_clearAction->setVisible(current.has_value());

        m_statusMessage.clear();
        switch (m_registry.status(m_name)) {
        case ShortcutRegistry::Status::taken:
            m_statusMessage = takenMessage();
            break;
        case ShortcutRegistry::Status::notBound: {
            const ShortcutRegistry::DesktopAnswer answer = m_registry.desktopAnswer();
            m_statusMessage = notBoundMessage(answer.asked, answer.bound);
            break;
        }
        case ShortcutRegistry::Status::unsupported:
            m_statusMessage = unsupportedMessage();
            break;
        case ShortcutRegistry::Status::active:
        case ShortcutRegistry::Status::inactive:
            break;
        }
        if (m_statusMessage.isEmpty() && !m_registry.isStored(m_name)) {
            m_statusMessage = unstoredMessage();
        }
    }
    m_warningAction->setVisible(!m_statusMessage.isEmpty());
    m_warningAction->setToolTip(m_statusMessage);
    setToolTip(m_statusMessage);
}

bool ShortcutRecorder::event(QEvent* event) {
    if (m_recording) {
        // While recording every combination is the user's answer: neither
        // focus navigation (Tab) nor the application's shortcuts take it.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    return QLineEdit::event(event);
}

void ShortcutRecorder::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        startRecording();
    }
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!m_recording) {
        if (modifiers == Qt::NoModifier &&
            (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            startRecording();
        } else if (modifiers == Qt::NoModifier &&
                   (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
            store(std::nullopt);
        } else {
            event->ignore();
        }
        return;
    }
    event->accept();
    if (key == 0 || key == Qt::Key_unknown || KeyboardShortcut::isModifierKey(key) ||
        event->isAutoRepeat()) {
        return;
    }
    if (modifiers == Qt::NoModifier) {
        if (key == Qt::Key_Escape) {
            stopRecording();
            return;
        }
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            stopRecording();
            store(std::nullopt);
            return;
        }
    }
    // The keypad mark tells a keypad key from the main key of its name.
    const KeyboardShortcut shortcut(Qt::Key(key),
                                    modifiers | (event->modifiers() & Qt::KeypadModifier));
    if (const auto refusal = shortcut.refusal()) {
        switch (*refusal) {
        case KeyboardShortcut::Refusal::needsModifier:
            refuse(needsModifierMessage());
            break;
        case KeyboardShortcut::Refusal::reserved:
            refuse(reservedMessage(shortcut));
            break;
        case KeyboardShortcut::Refusal::unnamedKey:
            refuse(unnamedKeyMessage(shortcut));
            break;
        }
        return;
    }
    // One combination, one action: the holder keeps it.
    if (const auto holder = m_registry.holder(shortcut, m_name)) {
        refuse(heldMessage(shortcut, holder->title()));
        return;
    }
    stopRecording();
    store(shortcut);
}

void ShortcutRecorder::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    // Qt leaves out the placeholder of a focused centred field, which is
    // just when the prompt matters.
    if (!m_recording || !text().isEmpty() || !hasFocus()) {
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QMargins margins = textMargins();
    const QRect area = contentsRect().marginsRemoved(margins);
    painter.drawText(
        area, Qt::AlignCenter,
        fontMetrics().elidedText(recordingPlaceholder(), Qt::ElideRight, area.width()));
}

void ShortcutRecorder::keyReleaseEvent(QKeyEvent* event) {
    if (m_recording) {
        event->accept();
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event) {
    stopRecording();
    QLineEdit::focusOutEvent(event);
}

void ShortcutRecorder::inputMethodEvent(QInputMethodEvent* event) {
    event->ignore();
}
