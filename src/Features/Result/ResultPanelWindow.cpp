#include "Features/Result/ResultPanelWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

ResultPanelWindow::ResultPanelWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint)
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void ResultPanelWindow::setContent(QWidget* content) {
    if (content == m_content) {
        return;
    }
    if (QWidget* previous = m_content) {
        m_layout->removeWidget(previous);
        previous->hide();
        previous->deleteLater();
    }
    m_content = content;
    if (content) {
        m_layout->addWidget(content);
        content->show();
    }
}

void ResultPanelWindow::setFloating(bool floating) {
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, floating);
    if (flags == windowFlags()) {
        return;
    }
    if (QWindow* handle = windowHandle()) {
        // setWindowFlags() would hide a window on screen; the native
        // window takes the new flags in place.
        overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        setWindowFlags(flags);
    }
}

bool ResultPanelWindow::isFloating() const {
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void ResultPanelWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        emit escapePressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ResultPanelWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressPosition = event->position().toPoint();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ResultPanelWindow::mouseMoveEvent(QMouseEvent* event) {
    // A press that no control took moves the window once the pointer
    // moves. Not at the press itself: a window manager asked to move the
    // window for a click that is over before it starts waits for the
    // button, holding the keyboard, so the next Esc would only end that
    // move instead of closing the panel.
    if (m_pressPosition && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *m_pressPosition).manhattanLength() >=
            QApplication::startDragDistance()) {
        m_pressPosition.reset();
        if (QWindow* handle = windowHandle()) {
            handle->startSystemMove();
        }
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ResultPanelWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressPosition.reset();
    }
    QWidget::mouseReleaseEvent(event);
}

void ResultPanelWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closedByUser();
}
