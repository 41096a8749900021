#pragma once

#include "Core/AppState.h"
#include "support/FakeDesktop.h"
#include "support/FakeModelClient.h"
#include "support/FakeNotifier.h"
#include "support/FakeOCREngine.h"
#include "support/FakeScreenGrabber.h"
#include "support/TestEnvironment.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <memory>

class HistoryStore;
class ResultPanelViewModel;

// One application state over fakes: a private environment, the desktop's
// clipboard and keyboard, one screen whose pictures the grabber paints, a
// scripted recogniser, a notifier that keeps what it posts and a scripted
// model for every translation (the replace translation's and the result
// panel's). The shared result presenter builds plain content over the same
// model, and the shared history is emptied first.
//
// The shared history lives in a folder of the process's own: build the
// first harness (or call sharedHistory()) before anything else touches it.
struct WorkflowHarness {
    WorkflowHarness();
    ~WorkflowHarness();
    WorkflowHarness(const WorkflowHarness&) = delete;
    WorkflowHarness& operator=(const WorkflowHarness&) = delete;

    static HistoryStore& sharedHistory();

    // Drags over the open region selection, in global points (the offscreen
    // screen starts at the origin).
    void chooseRegion(const QRectF& rect);
    // Esc in the open region selection.
    void cancelRegion();
    bool regionSelectionIsOpen() const;

    // The application in front holds this text as the primary selection
    // (a null text: nothing is selected) and takes what is pasted into
    // pastedTexts.
    void frontAppSelects(const QString& text);
    QStringList pastedTexts;

    // What the workflows left behind, in a few words: the newest record's
    // type, "panel" (with "translating" and "asking" for a panel that
    // translates or opens the what-is-this conversation), "notified",
    // "card" for the card beside the pointer, "pasted".
    QString summary() const;
    // Frames a region in the open selection and waits until its text is
    // recorded.
    void finishCapture();

    // The result panel's content on screen, else null.
    QWidget* resultContent() const;
    std::shared_ptr<ResultPanelViewModel> latestResult() const;

    TestEnvironment environment;
    FakeDesktop desktop;
    std::shared_ptr<FakeScreenGrabber> grabber = std::make_shared<FakeScreenGrabber>();
    std::shared_ptr<FakeOCREngine> engine = std::make_shared<FakeOCREngine>();
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    std::shared_ptr<FakeModelClient> model = std::make_shared<FakeModelClient>();
    std::unique_ptr<AppState> state;
    QList<QPointer<QWidget>> contents;
};
