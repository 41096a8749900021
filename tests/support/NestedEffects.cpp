#include "support/NestedEffects.h"

#include <QGraphicsEffect>
#include <QWidget>

namespace {

QString describe(const QWidget* widget) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
}

void collect(const QWidget* widget, const QWidget* outerEffect, QStringList& found) {
    const bool hasEffect = widget->graphicsEffect() != nullptr;
    if (hasEffect && outerEffect != nullptr) {
        found.append(describe(widget) + QStringLiteral(" inside ") + describe(outerEffect));
    }
    const QWidget* around = hasEffect ? widget : outerEffect;
    for (const QObject* child : widget->children()) {
        if (child->isWidgetType()) {
            collect(static_cast<const QWidget*>(child), around, found);
        }
    }
}

} // namespace

QStringList nestedGraphicsEffects(const QWidget* root) {
    QStringList found;
    const QWidget* outer = nullptr;
    for (const QWidget* ancestor = root ? root->parentWidget() : nullptr; ancestor != nullptr;
         ancestor = ancestor->parentWidget()) {
        if (ancestor->graphicsEffect() != nullptr) {
            outer = ancestor;
            break;
        }
    }
    if (root != nullptr) {
        collect(root, outer, found);
    }
    return found;
}
