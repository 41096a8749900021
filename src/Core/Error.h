#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every error the user may see: description() is the sentence a
// toast, a window's red line or a status line shows.
class ZeltoError : public std::exception {
public:
    explicit ZeltoError(QString description);

    const QString& description() const { return m_description; }
    const char* what() const noexcept override;

private:
    QString m_description;
    QByteArray m_utf8;
};

// A failure of the system itself (a transfer broken while a body is read,
// a screen capture that failed), shown by its own description.
class SystemError : public ZeltoError {
public:
    using ZeltoError::ZeltoError;
};

// The end of work the user abandoned (Esc during a region selection). It is
// never shown: whoever receives it stops silently.
class CancellationError : public ZeltoError {
public:
    CancellationError();
};

// The user-facing text of any caught exception.
QString describeError(std::exception_ptr error);
