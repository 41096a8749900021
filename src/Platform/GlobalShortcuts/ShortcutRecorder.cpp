#include "Platform/GlobalShortcuts/ShortcutRecorder.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QStyle>

namespace {

bool isFunctionKey(int key) {
    return key >= Qt::Key_F1 && key <= Qt::Key_F35;
}

} // namespace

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
    connect(&m_registry, &ShortcutRegistry::statusChanged, this, [this](const QString& name) {
        if (name == m_name.rawValue()) {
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

QString ShortcutRecorder::unsupportedMessage() {
    return QStringLiteral("当前桌面不支持全局快捷键。");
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
    releaseKeyboard();
    m_registry.resumeBindings();
    refresh();
}

void ShortcutRecorder::store(const std::optional<KeyboardShortcut>& shortcut) {
    m_registry.setShortcut(shortcut, m_name);
    refresh();
}

void ShortcutRecorder::refresh() {
    if (m_recording) {
        setText(QString());
        setPlaceholderText(recordingPlaceholder());
        m_clearAction->setVisible(false);
        m_warningAction->setVisible(false);
        return;
    }
    const std::optional<KeyboardShortcut> current = m_registry.shortcut(m_name);
    setPlaceholderText(placeholder());
    setText(current ? current->displayText() : QString());
    m_clearAction->setVisible(current.has_value());

    switch (m_registry.status(m_name)) {
    case ShortcutRegistry::Status::failed:
        m_statusMessage = takenMessage();
        break;
    case ShortcutRegistry::Status::unsupported:
        m_statusMessage = unsupportedMessage();
        break;
    case ShortcutRegistry::Status::active:
    case ShortcutRegistry::Status::inactive:
        m_statusMessage.clear();
        break;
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
    // Shift alone would take a capital letter away from every text field.
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        !isFunctionKey(key)) {
        QApplication::beep();
        return;
    }
    stopRecording();
    store(KeyboardShortcut(Qt::Key(key), modifiers));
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
