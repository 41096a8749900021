#pragma once

#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// The other application of the desktop tests: a real Qt text field in a
// process of its own (tests/helpers/TextFieldHelper.cpp), driven through
// its JSON lines. Every request keeps this process's event loop running
// while it waits: the helper may be reading a clipboard this process
// holds.
class TextField {
public:
    using Formats = QMap<QString, QByteArray>;

    // "--terminal" makes it behave like a terminal emulator, "-name X"
    // gives it the instance name X.
    explicit TextField(const QStringList& arguments = {});
    ~TextField();
    TextField(const TextField&) = delete;
    TextField& operator=(const TextField&) = delete;

    // Shows the text with the given selection (none for a negative start),
    // published as the primary selection, and waits until the field has
    // the focus.
    bool show(const QString& text, int selectionStart, int selectionLength);
    // No formats: clears the clipboard.
    bool setClipboard(const Formats& formats);
    bool setClipboardImage();
    // The text, repeated, as the primary selection; the field untouched.
    bool setPrimary(const QString& text, int repeat = 1);

    // The clipboard as this other application reads it over X.
    std::optional<Formats> clipboard();
    std::optional<QString> text();
    // The presses of keys other than modifiers the field has received; -1
    // when it does not answer.
    int keys();

private:
    std::optional<QJsonObject> state();
    void send(const QJsonObject& command);
    std::optional<QJsonObject> request(const QJsonObject& command, const QString& event);

    QProcess m_process;
    QByteArray m_buffer;
};
