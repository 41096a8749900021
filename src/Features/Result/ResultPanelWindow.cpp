#include "Features/Result/ResultPanelWindow.h"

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
    // A press that no control took moves the window.
    if (event->button() == Qt::LeftButton) {
        if (QWindow* handle = windowHandle(); handle && handle->startSystemMove()) {
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void ResultPanelWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closedByUser();
}
