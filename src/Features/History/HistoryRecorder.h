#pragma once

#include <QString>

#include <functional>

// Saves one history record with its result. The windows' view models take
// one, so a test can watch what they record.
using HistoryRecorder = std::function<void(const QString& sourceText, const QString& resultText,
                                           const QString& recordType)>;

// What the windows record through: the process's history.
HistoryRecorder sharedHistoryRecorder();
