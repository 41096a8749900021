#pragma once

#include "Features/History/HistoryStore.h"
#include "Platform/Environment/Environment.h"

#include <QTemporaryDir>

// A throwaway folder that a benchmark's history store (and its default
// folder, which the store always creates) lives in.
class ScratchFolder {
public:
    ScratchFolder() {
        const QString state = m_dir.filePath(QStringLiteral("state"));
        Environment::setProvider([state](const QString& name) -> std::optional<QString> {
            if (name == QStringLiteral("XDG_STATE_HOME")) {
                return state;
            }
            return std::nullopt;
        });
    }
    ~ScratchFolder() { Environment::setProvider({}); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    QString file() const { return m_dir.filePath(QStringLiteral("history.json")); }

private:
    QTemporaryDir m_dir;
};
