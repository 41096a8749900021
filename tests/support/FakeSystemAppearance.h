#pragma once

#include "Platform/Appearance/SystemAppearance.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <initializer_list>
#include <memory>

// A desktop whose appearance a test sets. Every setter emits changed().
class FakeSystemAppearance final : public SystemAppearance {
    Q_OBJECT

public:
    using SystemAppearance::SystemAppearance;

    SystemColorScheme colorScheme() const override { return m_colorScheme; }
    bool reduceMotion() const override { return m_reduceMotion; }
    bool reduceTransparency() const override { return m_reduceTransparency; }
    bool hasCompositor() const override { return m_compositor; }
    bool canBlurBehindWindows() const override { return m_blur; }
    void blurBehind(QWidget* window) override;

    void setColorScheme(SystemColorScheme scheme);
    void setReduceMotion(bool on);
    void setReduceTransparency(bool on);
    // A compositor, with or without blurring behind windows.
    void setCompositor(bool running, bool canBlur);

    // The windows blurBehind() was asked for.
    QList<QPointer<QWidget>> blurredWindows;

private:
    SystemColorScheme m_colorScheme = SystemColorScheme::noPreference;
    bool m_reduceMotion = false;
    bool m_reduceTransparency = false;
    bool m_compositor = false;
    bool m_blur = false;
};

// Installs a fresh fake as the application's appearance source and applies
// the system mode; the destructor puts back a source that tells nothing.
class ScopedFakeAppearance {
public:
    ScopedFakeAppearance();
    ~ScopedFakeAppearance();
    ScopedFakeAppearance(const ScopedFakeAppearance&) = delete;
    ScopedFakeAppearance& operator=(const ScopedFakeAppearance&) = delete;

    FakeSystemAppearance& operator*() const { return *m_fake; }
    FakeSystemAppearance* operator->() const { return m_fake.get(); }

private:
    std::shared_ptr<FakeSystemAppearance> m_fake;
};

// A screenshot test's rows "<state>-light" and "<state>-dark", in the
// columns "state" (QString) and "dark" (bool).
void addScreenshotRows(std::initializer_list<const char*> states);

// The light or dark appearance, with the entrance icon that goes with it.
void applyScreenshotAppearance(bool dark);
