#pragma once

#include <QHash>
#include <QUuid>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;
class SettingsStore;
class TokenLabel;
class ZEStatusPill;

// The root of the settings window: the service page over a store of its
// own, built with the view and kept as long as it lives.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsView(QWidget* parent = nullptr);

    SettingsStore& store() { return *m_store; }

private:
    QWidget* buildConnectionCard();
    QWidget* buildHeaderCard();
    QWidget* buildBottomBar();
    void syncStandard();
    void syncHeaderRows();
    void syncStatus();

    SettingsStore* m_store;
    QComboBox* m_standard = nullptr;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_model = nullptr;
    QWidget* m_tokenColumn = nullptr;
    QSpinBox* m_tokens = nullptr;
    QLineEdit* m_key = nullptr;
    TokenLabel* m_headerHint = nullptr;
    QVBoxLayout* m_headerRows = nullptr;
    QHash<QUuid, QWidget*> m_rowWidgets;
    ZEStatusPill* m_idlePill = nullptr;
    TokenLabel* m_failure = nullptr;
};
