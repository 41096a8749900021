#include "Features/AI/DirectAIView.h"

#include "Core/Theme/FormControls.h"
#include "Core/Theme/SelectableText.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Core/Theme/ZEBrandMark.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZEPixelLoader.h"
#include "Features/AI/DirectAIViewModel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

DirectAIView::DirectAIView(std::shared_ptr<DirectAIViewModel> viewModel,
                           std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(std::move(viewModel))
    , m_onClose(std::move(onClose)) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setFixedHeight(44);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(24, 0, 18, 0);
    header->setSpacing(10);
    header->addWidget(new ZEBrandMark(22, m_header));
    auto* title = new TokenLabel(QStringLiteral("AskFlow"), Theme::ColorToken::ink, m_header);
    title->setFont(Theme::headline());
    header->addWidget(title);
    header->addStretch();
    auto* fresh = new ZEIconButton(ZEIcon::plus, m_header);
    fresh->setToolTip(QStringLiteral("新对话"));
    fresh->setAccessibleName(QStringLiteral("新对话"));
    header->addWidget(fresh);
    auto* close = new ZEIconButton(ZEIcon::close, m_header);
    close->setToolTip(QStringLiteral("关闭"));
    close->setAccessibleName(QStringLiteral("关闭"));
    header->addWidget(close);
    root->addWidget(m_header);
    connect(fresh, &QAbstractButton::clicked, this, [this] { m_viewModel->newConversation(); });
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose) {
            m_onClose();
        }
    });

    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(24, 18, 24, 18);
    contentLayout->setSpacing(24);
    m_turnList = new QVBoxLayout();
    m_turnList->setSpacing(24);
    contentLayout->addLayout(m_turnList);

    m_errorLine = new QWidget(content);
    auto* error = new QHBoxLayout(m_errorLine);
    error->setContentsMargins(0, 0, 0, 0);
    error->setSpacing(7);
    auto* alert = new ZEAnimatedIcon(ZEIcon::triangleAlert, 14, true, m_errorLine);
    alert->setColorToken(Theme::ColorToken::red);
    error->addWidget(alert, 0, Qt::AlignTop);
    m_errorText = new TokenLabel(QString(), Theme::ColorToken::red, m_errorLine);
    m_errorText->setFont(Theme::body());
    m_errorText->setWordWrap(true);
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error->addWidget(m_errorText, 1);
    contentLayout->addWidget(m_errorLine);
    contentLayout->addStretch();

    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    root->addWidget(m_scroll, 1);

    auto* composerRow = new QWidget(this);
    auto* composer = new QHBoxLayout(composerRow);
    composer->setContentsMargins(24, 7, 24, 14);
    auto* field = new QWidget(composerRow);
    field->setFixedHeight(48);
    zeControlBackground(field);
    auto* fieldLayout = new QHBoxLayout(field);
    fieldLayout->setContentsMargins(14, 0, 6, 0);
    fieldLayout->setSpacing(7);
    m_input = new QLineEdit(field);
    m_input->setFont(Theme::body());
    // The field draws nothing of its own: the composer is its background.
    m_input->setFrame(false);
    QPalette inputPalette = m_input->palette();
    inputPalette.setColor(QPalette::Base, Qt::transparent);
    m_input->setPalette(inputPalette);
    fieldLayout->addWidget(m_input, 1);
    m_send = new ZEIconButton(ZEIcon::arrowUp, field);
    m_send->setAccessibleName(QStringLiteral("发送"));
    fieldLayout->addWidget(m_send);
    m_sendLoader = new ZEPixelLoader(Theme::ColorToken::accentInk, field);
    fieldLayout->addWidget(m_sendLoader);
    composer->addWidget(field);
    root->addWidget(composerRow);

    connect(m_input, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_viewModel->setDraft(text); });
    connect(m_input, &QLineEdit::returnPressed, this, &DirectAIView::submit);
    connect(m_send, &QAbstractButton::clicked, this, &DirectAIView::submit);

    DirectAIViewModel* model = m_viewModel.get();
    connect(model, &DirectAIViewModel::draftChanged, this, [this] {
        if (m_input->text() != m_viewModel->draft()) {
            m_input->setText(m_viewModel->draft());
        }
    });
    connect(model, &DirectAIViewModel::turnsChanged, this, [this] { m_turnsFrame.request(); });
    connect(model, &DirectAIViewModel::canSendChanged, this, &DirectAIView::syncComposer);
    connect(model, &DirectAIViewModel::isStreamingChanged, this, &DirectAIView::syncComposer);
    connect(model, &DirectAIViewModel::errorMessageChanged, this, &DirectAIView::syncError);

    m_input->setText(m_viewModel->draft());
    syncTurns();
    syncComposer();
    syncError();
    setFocusProxy(m_input);
}

DirectAIView::~DirectAIView() {
    m_viewModel->cancel();
}

void DirectAIView::submit() {
    if (m_viewModel->canSend()) {
        m_viewModel->send();
    }
}

void DirectAIView::syncTurns() {
    const auto& turns = m_viewModel->turns();
    const bool conversation = !turns.isEmpty();
    m_header->setVisible(conversation);
    m_scroll->setVisible(conversation);
    m_input->setPlaceholderText(conversation ? QStringLiteral("继续问")
                                             : QStringLiteral("阁下今天有什么困惑？"));

    QList<QUuid> ids;
    for (const auto& turn : turns) {
        ids.append(turn.id);
    }
    for (auto it = m_turnWidgets.begin(); it != m_turnWidgets.end();) {
        if (!ids.contains(it.key())) {
            delete it->frame;
            it = m_turnWidgets.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& turn : turns) {
        auto found = m_turnWidgets.find(turn.id);
        if (found == m_turnWidgets.end()) {
            TurnWidgets widgets;
            widgets.frame = new QWidget();
            auto* layout = new QVBoxLayout(widgets.frame);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(14);

            auto* questionRow = new QHBoxLayout();
            questionRow->addSpacing(60);
            questionRow->addStretch();
            auto* bubble = new QWidget(widgets.frame);
            zeControlBackground(bubble);
            auto* bubbleLayout = new QVBoxLayout(bubble);
            bubbleLayout->setContentsMargins(14, 10, 14, 10);
            auto* question =
                new SelectableText(Theme::bodyMedium(), Theme::ColorToken::ink, 0, bubble);
            question->setText(turn.question);
            bubbleLayout->addWidget(question);
            questionRow->addWidget(bubble);
            layout->addLayout(questionRow);

            QFont answerFont = Theme::body();
            answerFont.setPixelSize(14);
            // Streamed answers are appended, not laid out anew per fragment.
            widgets.answer =
                new SelectableText(answerFont, Theme::ColorToken::ink, 0, widgets.frame);
            layout->addWidget(widgets.answer);

            widgets.thinking = new QWidget(widgets.frame);
            auto* thinking = new QHBoxLayout(widgets.thinking);
            thinking->setContentsMargins(0, 0, 0, 0);
            thinking->setSpacing(7);
            thinking->addWidget(new ZEPixelLoader(Theme::ColorToken::accentInk, widgets.thinking));
            auto* thinkingText =
                new TokenLabel(QStringLiteral("正在想"), Theme::ColorToken::ink2, widgets.thinking);
            thinkingText->setFont(Theme::body());
            thinking->addWidget(thinkingText);
            thinking->addStretch();
            layout->addWidget(widgets.thinking);

            m_turnList->addWidget(widgets.frame);
            found = m_turnWidgets.insert(turn.id, widgets);
        }
        if (found->answer->text() != turn.answer) {
            found->answer->setText(turn.answer);
        }
        found->answer->setVisible(!turn.answer.isEmpty());
        found->thinking->setVisible(turn.answer.isEmpty() && turn.isStreaming);
    }

    // Follow a streaming answer in steps of about a hundred characters, and
    // every new turn at once.
    const qsizetype count = m_viewModel->streamedCharacterCount();
    const bool newTurn = turns.size() != m_turnCount;
    const bool step =
        count != m_characterCount && (count == 1 || count / 100 != m_characterCount / 100);
    m_turnCount = turns.size();
    m_characterCount = count;
    if (newTurn || step) {
        // After the layout has taken the new text in.
        QTimer::singleShot(0, this, &DirectAIView::scrollToBottom);
    }
}

void DirectAIView::syncComposer() {
    const bool streaming = m_viewModel->isStreaming();
    m_send->setVisible(!streaming);
    m_sendLoader->setVisible(streaming);
    m_send->setEnabled(m_viewModel->canSend());
}

void DirectAIView::syncError() {
    const auto& message = m_viewModel->errorMessage();
    m_errorLine->setVisible(message.has_value());
    m_errorText->setText(message.value_or(QString()));
}

void DirectAIView::scrollToBottom() {
    // The answer's text may still wait for its frame, and the list would
    // take its new height only on a later turn of the event loop.
    QWidget* content = m_scroll->widget();
    SelectableText::flushAll(content);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    content->layout()->activate();
    const QSize viewport = m_scroll->viewport()->size();
    content->resize(viewport.width(), std::max(viewport.height(), content->sizeHint().height()));
    QScrollBar* bar = m_scroll->verticalScrollBar();
    bar->setValue(bar->maximum());
    // A long backlog is laid out over a few frames: follow it to its end.
    if (SelectableText::anyCatchingUp(content)) {
        QTimer::singleShot(FrameCoalescer::frameMilliseconds, this, &DirectAIView::scrollToBottom);
    }
}
