#pragma once

#include <QString>

#include <optional>

// What the build says about itself, from the CMake cache variables baked
// into BuildInfo.h. An entry left empty in the build is absent.
struct BundleInformation {
    std::optional<QString> shortVersion; // the version the user sees
    std::optional<QString> buildNumber;
    std::optional<QString> updateFeedURL;
    std::optional<QString> updatePublicKey;

    // This build's own information.
    static BundleInformation main();
};
