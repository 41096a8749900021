#include "Features/History/HistoryRecorder.h"

HistoryRecorder sharedHistoryRecorder() {
    // Until the history store is part of the application, answers are not
    // recorded.
    return [](const QString&, const QString&, const QString&) {
    };
}
