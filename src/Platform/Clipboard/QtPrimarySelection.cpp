#include "Platform/Clipboard/PrimarySelection.h"

#include <QClipboard>
#include <QCoroProcess>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

PrimarySelection::~PrimarySelection() = default;

namespace {

// Only while a window of ours has the keyboard focus: a compositor offers
// the selection to the focused client alone, and Qt keeps the last offer
// after the focus has gone, which is then the text selected back then.
std::optional<QString> qtSelection() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || QGuiApplication::focusWindow() == nullptr) {
        return std::nullopt;
    }
    const QMimeData* contents = clipboard->mimeData(QClipboard::Selection);
    if (contents == nullptr || !contents->hasText()) {
        return std::nullopt;
    }
    return contents->text();
}

// A Wayland compositor offers the selection only to the client with the
// keyboard focus, which a shortcut or the tray leaves with another
// program: then wl-paste (wl-clipboard) reads it, through the
// compositor's data-control protocol or a surface of its own.
QCoro::Task<std::optional<QString>> wlPasteSelection(std::chrono::milliseconds timeout) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("wl-paste"));
    if (program.isEmpty()) {
        co_return std::nullopt;
    }
    QProcess paste;
    paste.setProcessChannelMode(QProcess::SeparateChannels);
    paste.setStandardErrorFile(QProcess::nullDevice());
    paste.start(program, {QStringLiteral("--primary"), QStringLiteral("--no-newline"),
                          QStringLiteral("--type"), QStringLiteral("text")});
    QElapsedTimer waited;
    waited.start();
    auto awaited = qCoro(paste);
    const bool started = co_await awaited.waitForStarted(timeout);
    const auto left = std::max<qint64>(0, timeout.count() - waited.elapsed());
    const bool finished =
        started && co_await awaited.waitForFinished(std::chrono::milliseconds(left));
    if (!finished) {
        paste.kill();
        paste.waitForFinished(1000);
        co_return std::nullopt;
    }
    // wl-paste ends with a failure when nothing is selected.
    if (paste.exitStatus() != QProcess::NormalExit || paste.exitCode() != 0) {
        co_return std::nullopt;
    }
    co_return QString::fromUtf8(paste.readAllStandardOutput());
}

class QtPrimarySelection final : public PrimarySelection {
public:
    QCoro::Task<std::optional<QString>> text(std::chrono::milliseconds timeout) override {
        std::optional<QString> selected = qtSelection();
        if (!selected) {
            selected = co_await wlPasteSelection(timeout);
        }
        co_return selected;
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
