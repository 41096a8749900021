#pragma once

#include "Core/Theme/Theme.h"
#include "Services/AppConfig.h"

#include <QObject>

#include <memory>

class SystemAppearance;

// Tells widgets that drawing values changed. Theme-drawn widgets also get
// a PaletteChange event when the application's appearance changes, since
// every change installs a new application palette.
class AppearanceNotifier : public QObject {
    Q_OBJECT

signals:
    // The application's effective appearance (may have) changed.
    void appearanceChanged();
    // Reduce Motion or Reduce Transparency changed.
    void accessibilityChanged();
};

// Gives the whole application the system's, the light or the dark
// appearance. The system's appearance comes from the SystemAppearance
// chosen at start-up (light when it tells nothing). Main thread.
namespace AppearanceManager {

// system follows the desktop's colour scheme; light and dark force it.
// Installs the palette of the resulting appearance application-wide.
void apply(AppAppearanceMode mode);
AppAppearanceMode appliedMode();
Theme::Appearance effectiveAppearance();

// Installs the desktop's appearance source (start-up; tests install a
// fake). Until then a source that tells nothing is used.
void setSystemAppearance(std::shared_ptr<SystemAppearance> source);
SystemAppearance& systemAppearance();

AppearanceNotifier& notifier();

} // namespace AppearanceManager
