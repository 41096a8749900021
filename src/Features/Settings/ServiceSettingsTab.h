#pragma once

#include <QHash>
#include <QUuid>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;
class SettingsStore;
class SpringAnimation;
class TokenLabel;
class ZEIconButton;
class ZESelector;
class ZEStatusPill;

// The "服务" page: protocol, address, model, token limit (Anthropic only),
// key and extra headers of the store's form, the status line and the
// reset, test and save buttons. It stores nothing itself.
class ServiceSettingsTab : public QWidget {
    Q_OBJECT

public:
    explicit ServiceSettingsTab(SettingsStore& store, QWidget* parent = nullptr);

    // A header value under one of these names is a credential and masked.
    static bool isCredentialHeader(const QString& name);

    bool showsKey() const { return m_showsKey; }
    // The visibility button in force ("显示 API Key" while masked).
    ZEIconButton* visibilityButton() const { return m_showsKey ? m_eyeOff : m_eye; }

private:
    QWidget* buildConnectionCard();
    QWidget* buildHeaderCard();
    QWidget* buildBottomBar();
    QWidget* buildHeaderRow(const QUuid& id);
    void syncStandard();
    void syncHeaderRows();
    void syncStatus();
    void syncEnvironmentCaptions();
    void setShowsKey(bool shows);
    void applyTokenReveal(double amount);
    // A new row opens its room and fades in; a removed one closes and goes.
    void revealRow(QWidget* row, bool entering);

    SettingsStore& m_store;
    bool m_showsKey = false;
    bool m_built = false;
    ZESelector* m_standard = nullptr;
    QLineEdit* m_url = nullptr;
    TokenLabel* m_urlCaption = nullptr;
    QLineEdit* m_model = nullptr;
    QWidget* m_tokenColumn = nullptr;
    // 0 hidden, 1 fully in: the column slides in from the trailing edge.
    SpringAnimation* m_tokenReveal = nullptr;
    QLineEdit* m_tokens = nullptr;
    QLineEdit* m_key = nullptr;
    TokenLabel* m_keyCaption = nullptr;
    ZEIconButton* m_eye = nullptr;
    ZEIconButton* m_eyeOff = nullptr;
    TokenLabel* m_headerHint = nullptr;
    QVBoxLayout* m_headerRows = nullptr;
    QHash<QUuid, QWidget*> m_rowWidgets;
    ZEStatusPill* m_pill = nullptr;
    QWidget* m_testing = nullptr;
    QWidget* m_failure = nullptr;
    TokenLabel* m_failureText = nullptr;
};
