#pragma once

#include <QWidget>

class QComboBox;
class SettingsStore;
class TokenLabel;
class ZESelector;
class ZESwitch;

// The "通用" page: theme and icon (applied at once), target language and
// launch at login (stored by "保存更改"), and the result window's level
// (applied at once).
class GeneralSettingsTab : public QWidget {
    Q_OBJECT

public:
    explicit GeneralSettingsTab(SettingsStore& store, QWidget* parent = nullptr);

private:
    void sync();

    SettingsStore& m_store;
    ZESelector* m_theme = nullptr;
    ZESelector* m_icon = nullptr;
    QComboBox* m_language = nullptr;
    ZESwitch* m_launchAtLogin = nullptr;
    ZESwitch* m_onTop = nullptr;
    TokenLabel* m_failure = nullptr;
};
