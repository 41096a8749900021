#pragma once

#include "Core/BundleInformation.h"
#include "Features/Updates/Updater.h"

#include <QString>

#include <functional>
#include <memory>

// The application's link to its updater. Whether the build carries a usable
// update configuration (an https feed address and a signing key) is decided
// once, when the controller is made; only then is there ever an updater, at
// most one, kept for the rest of the process. Main thread only.
class UpdateController {
public:
    using UpdaterFactory = std::function<std::unique_ptr<Updater>(const BundleInformation&)>;

    // Built on first use from this build's information, over FeedUpdater.
    static UpdateController& shared();

    // makeUpdater: how the updater is made; empty makes a FeedUpdater.
    explicit UpdateController(BundleInformation bundle, UpdaterFactory makeUpdater = {});
    ~UpdateController();
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    bool isConfigured() const { return m_isConfigured; }

    // At start-up: makes the updater when configured.
    void startIfConfigured();
    // Makes the updater if needed and has it check; unconfigured, the toast
    // "自动更新尚未配置" says so.
    void checkForUpdates();

    // "版本 1.2.0（45）", with "–" for a missing entry.
    static QString versionDisplay();
    static QString versionDisplay(const BundleInformation& bundle);

private:
    BundleInformation m_bundle;
    bool m_isConfigured;
    UpdaterFactory m_makeUpdater;
    std::unique_ptr<Updater> m_updater;
};
