#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class PageTransitionPicture;
class SettingsStore;
class SpringAnimation;
class ZESelector;

// The sections of the settings sidebar, in their order.
enum class SettingsSection {
    general,
    service,
    shortcuts,
    advanced,
    about,
};

namespace SettingsSections {
QList<SettingsSection> allCases();
// The sidebar title ("通用", …), also the section's identity.
QString rawValue(SettingsSection section);
std::optional<SettingsSection> fromRawValue(const QString& raw);
int order(SettingsSection section);
} // namespace SettingsSections

// The root of the settings window: the fixed sidebar and the page of the
// selected section, rebuilt at every change of section. The store is built
// with the view and kept as long as it lives, so unsaved edits survive
// section changes and closing the window.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int sidebarWidth = 190;

    // How the last change of section moved the pages.
    struct Transition {
        bool movesForward = true;
        bool reduceMotion = false;
        // Where the incoming page starts (vertical offset; 0 under Reduce
        // Motion) and where the outgoing page goes.
        int enterOffset = 0;
        int leaveOffset = 0;
        int milliseconds = 0;
    };

    explicit SettingsView(QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsStore& store() { return *m_store; }
    SettingsSection selection() const { return m_selection; }
    // Changes the section: nothing when it is the current one.
    void select(SettingsSection section);
    // The page on show (the incoming one while a transition runs: it is
    // then hidden, and pictures of the two pages move and fade in their
    // place, so no graphics effect of a page nests around its cards').
    QWidget* currentPage() const { return m_page; }
    bool isTransitioning() const;
    std::optional<Transition> lastTransition() const { return m_lastTransition; }
    ZESelector* sidebarSelector() const { return m_sidebar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildPage(SettingsSection section);
    void layoutPages();

    SettingsStore* m_store;
    SettingsSection m_selection = SettingsSection::general;
    ZESelector* m_sidebar = nullptr;
    QWidget* m_pageArea = nullptr;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_leaving;
    PageTransitionPicture* m_transition = nullptr;
    SpringAnimation* m_progress = nullptr;
    std::optional<Transition> m_lastTransition;
};
