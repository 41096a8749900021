#pragma once

#include "Core/Async/Stream.h"
#include "Platform/HTTP/HTTPClientProtocol.h"
#include "Services/DeepSeekError.h"
#include "Services/SecretMask.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

// The server-sent-event side shared by both protocol clients.

// How long a model request waits for the connection or for more data.
inline constexpr std::chrono::milliseconds modelRequestTimeout{90000};

// Splits a byte stream into lines at LF, CR or CR LF, whatever the reads'
// boundaries: a line, a CR LF pair or a UTF-8 character may be split across
// reads. Lines come without their terminator, as the bytes were sent.
class LineSplitter {
public:
    // Appends the lines the bytes complete. They point into the bytes, or
    // into the splitter for a line begun by earlier reads, and stay valid
    // until the next call while the bytes do.
    void feed(QByteArrayView bytes, QList<QByteArrayView>& lines);
    // The last line when the body ended without a terminator.
    std::optional<QByteArray> finish();

private:
    QByteArray m_pending;
    QByteArray m_joined;
    bool m_afterCR = false;
};

// The payload of a "data:" line: the line trimmed of white space and line
// breaks must begin with "data:" (this letter case); the rest is trimmed of
// spaces and tabs. Other lines (comments, event names, blank lines) give
// nullopt. The result may point into the line.
std::optional<QByteArray> dataPayload(QByteArrayView line);

// Turns the lines of one protocol's event stream into text fragments.
class EventLineReader {
public:
    virtual ~EventLineReader() = default;
    // Appends the line's fragments; false when the stream ends here; throws
    // the DeepSeekError an event reports.
    virtual bool readLine(QByteArrayView line, QStringList& fragments) = 0;
};

// `truncated`: the body went on past HTTPBodyLimit::failure.
using HTTPErrorMapper = DeepSeekError (*)(qint64 status, const QByteArray& body, bool truncated);

// Sends a streamed request and writes the answer's fragments: a failure
// before the response head as transport, a non-2xx answer mapped once its
// body arrived (up to HTTPBodyLimit::failure; the rest is not read), a 2xx
// body line by line through the reader; a failure while the body is read is
// passed on unchanged. Every failure leaves with the mask's secrets hidden.
// Stops as soon as the writer's reader went away.
QCoro::Task<> relayEventStream(std::shared_ptr<HTTPClientProtocol> httpClient, HTTPRequest request,
                               std::shared_ptr<EventLineReader> reader,
                               HTTPErrorMapper mapHTTPError, SecretMask mask,
                               Async::StreamWriter<QString> writer);

// A whole answer's failures, for complete(): a failure of the transfer as
// transport, a non-2xx answer mapped, a 2xx body cut at its limit as
// decoding; the secrets hidden. Returns the body of a 2xx answer.
QCoro::Task<QByteArray> fetchWholeAnswer(std::shared_ptr<HTTPClientProtocol> httpClient,
                                         HTTPRequest request, HTTPErrorMapper mapHTTPError,
                                         SecretMask mask, TaskHandle task);

// The body as UTF-8 text, or nullopt when it is not valid UTF-8.
std::optional<QString> utf8Text(const QByteArray& bytes);

bool isSuccessStatus(qint64 status);
