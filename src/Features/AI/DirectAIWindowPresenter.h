#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>

class DirectAIView;
class DirectAIViewModel;

// The AskFlow chat's floating panel: it can take the focus, closes with
// Esc and Ctrl+W and, while its conversation is empty, when it loses the
// focus.
class DirectAIPanel : public QWidget {
    Q_OBJECT

public:
    explicit DirectAIPanel(QWidget* parent = nullptr);

    std::function<void()> requestClose;
    bool closesWhenResigningKey = true;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
};

// Owns the chat panel and its view model from the first show() until
// close(); the reply language is read when the panel is built. Main thread.
class DirectAIWindowPresenter {
public:
    static constexpr QSize compactSize{540, 150};
    static constexpr QSize expandedSize{580, 560};

    static DirectAIWindowPresenter& shared();

    // Shows the panel, building it (compact, centred, empty) when none is
    // held, and brings it to the front with the focus.
    void show();
    // Stops the running answer and discards panel and view model.
    void close();

    DirectAIPanel* panel() const { return m_panel; }
    DirectAIViewModel* viewModel() const { return m_viewModel.get(); }

private:
    DirectAIWindowPresenter() = default;
    void resize(bool forConversation);

    QPointer<DirectAIPanel> m_panel;
    std::shared_ptr<DirectAIViewModel> m_viewModel;
    QMetaObject::Connection m_turnsObservation;
    bool m_expanded = false;
};
