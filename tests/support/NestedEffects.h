#pragma once

#include <QStringList>

class QWidget;

// The widgets under root (root included) that carry a graphics effect while
// an ancestor of theirs carries one too, by class and object name. Qt draws
// an effect inside another one badly: blank frames and painter warnings.
QStringList nestedGraphicsEffects(const QWidget* root);
