#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class HistoryStore;
class QPlainTextEdit;
class SettingsStore;

// The "高级" page: the two custom prompts, the accessibility state the
// selection features need, and clearing the history after a confirmation.
class AdvancedSettingsTab : public QWidget {
    Q_OBJECT

public:
    // history: nullptr for HistoryStore::shared().
    explicit AdvancedSettingsTab(SettingsStore& store, HistoryStore* history = nullptr,
                                 QWidget* parent = nullptr);

    // The clear-history alert while it is shown.
    QMessageBox* confirmation() const { return m_confirmation; }

private:
    QPlainTextEdit* promptEditor(const QString& text, const QString& placeholder);
    void confirmClearing();

    SettingsStore& m_store;
    HistoryStore& m_history;
    QPlainTextEdit* m_translation = nullptr;
    QPlainTextEdit* m_explanation = nullptr;
    QPointer<QMessageBox> m_confirmation;
};
