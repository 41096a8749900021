#include "support/ToastProbe.h"

#include "Core/Theme/ZEAnimatedIcon.h"
#include "Features/Toast/ToastPanel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

namespace {

ToastPanel* visibleToast() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        auto* toast = qobject_cast<ToastPanel*>(window);
        if (toast != nullptr && toast->isVisible()) {
            return toast;
        }
    }
    return nullptr;
}

} // namespace

ToastProbe::ToastProbe() {
    // The notice window keeps only a guarded pointer, so deleting is safe.
    while (ToastPanel* toast = visibleToast()) {
        delete toast;
    }
}

std::optional<QString> ToastProbe::message() const {
    if (ToastPanel* toast = visibleToast()) {
        return toast->messageLabel()->text();
    }
    return std::nullopt;
}

std::optional<ZEIcon> ToastProbe::icon() const {
    if (ToastPanel* toast = visibleToast()) {
        return toast->icon()->icon();
    }
    return std::nullopt;
}

bool ToastProbe::messageFits() const {
    ToastPanel* toast = visibleToast();
    if (toast == nullptr) {
        return false;
    }
    QLabel* label = toast->messageLabel();
    const QWidget* face = label->parentWidget();
    const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
    return label->width() >= needed && label->geometry().left() >= 0 &&
           label->geometry().right() < face->width();
}
