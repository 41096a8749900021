#include "Platform/Clipboard/PrimarySelection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

PrimarySelection::~PrimarySelection() = default;

namespace {

class QtPrimarySelection final : public PrimarySelection {
public:
    QCoro::Task<std::optional<QString>> text(std::chrono::milliseconds) override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection()) {
            co_return std::nullopt;
        }
        const QMimeData* contents = clipboard->mimeData(QClipboard::Selection);
        if (contents == nullptr || !contents->hasText()) {
            co_return std::nullopt;
        }
        co_return contents->text();
    }
};

class NullPrimarySelection final : public PrimarySelection {
public:
    QCoro::Task<std::optional<QString>> text(std::chrono::milliseconds) override {
        co_return std::nullopt;
    }
};

} // namespace

std::shared_ptr<PrimarySelection> makeQtPrimarySelection() {
    return std::make_shared<QtPrimarySelection>();
}

std::shared_ptr<PrimarySelection> makeNullPrimarySelection() {
    return std::make_shared<NullPrimarySelection>();
}
