#include "Core/BundleInformation.h"

#include "BuildInfo.h"

namespace {

std::optional<QString> entry(const char* value) {
    const QString text = QString::fromUtf8(value);
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

BundleInformation BundleInformation::main() {
    return {entry(BuildInfo::shortVersion), entry(BuildInfo::buildNumber),
            entry(BuildInfo::updateFeedURL), entry(BuildInfo::updatePublicKey)};
}
