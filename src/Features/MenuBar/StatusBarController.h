#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <map>
#include <memory>

class AppState;
class QMenu;
class QTimer;
class ShortcutRegistry;

// Zelto's permanent place in the panel: a tray item whose left click brings
// the last translated result back (or opens the menu when there is none),
// whose right click opens the menu, and whose menu reaches every workflow.
// The menu is rebuilt at every opening; tray hosts that read the exported
// menu ahead of time see it rebuilt whenever the state it shows changes.
// The thirteen global shortcuts are suspended while the menu is open.
class StatusBarController : public QObject {
    Q_OBJECT

public:
    static constexpr double capturingOpacity = 0.58;

    StatusBarController(AppState& appState, ShortcutRegistry& registry, QObject* parent = nullptr);
    ~StatusBarController() override;

    QSystemTrayIcon& statusItem() { return *m_statusItem; }
    // The menu as it stands (rebuilt at every opening).
    QMenu* menu() const { return m_menu.get(); }
    // The item's look follows the busy flag.
    double iconOpacity() const { return m_iconOpacity; }

    // What a click on the item does.
    void handleActivation(QSystemTrayIcon::ActivationReason reason);
    // Rebuilds the rows from the current state.
    void rebuildMenu();

    static QString tooltip();

signals:
    // The menu we opened ourselves is now on screen (tests).
    void menuShown();

private:
    void showMenu();
    void menuWillOpen();
    void menuDidClose();
    void updateIcon();

    AppState& m_appState;
    ShortcutRegistry& m_registry;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<QMenu> m_menu;
    QTimer* m_shortcutsBackstop = nullptr;
    double m_iconOpacity = 1.0;
    // The item's icon by busy state, drawn once: drawing the asset afresh
    // at every busy change left a new set of renderings in the pixmap
    // cache each time (about 35 KB a change, two per capture).
    std::map<bool, QIcon> m_icons;
    bool m_shortcutsSuspended = false;
    bool m_rebuildQueued = false;
};
