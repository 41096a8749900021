#pragma once

#include "Platform/HTTP/HTTPClientProtocol.h"

#include <QList>

#include <exception>
#include <memory>
#include <optional>

// A scripted HTTP seam: each request takes the next queued reply. The head
// and every body piece arrive on later turns of the event loop, one piece
// per turn, so a test controls exactly how the body is split into reads.
class FakeHTTPClient : public HTTPClientProtocol {
public:
    struct Reply {
        // nullopt: the answer is not an HTTP response.
        std::optional<qint64> status = 200;
        HTTPHeaderList headers;
        QList<QByteArray> pieces;
        // Thrown instead of the head (no connection, a timeout).
        std::exception_ptr failureBeforeHead;
        // Ends the body after the pieces (a connection broken mid-body).
        std::exception_ptr failureAfterPieces;
        // Keeps the body open after the pieces until the reader lets go.
        bool holdOpen = false;
    };

    static Reply answer(qint64 status, QList<QByteArray> pieces);

    FakeHTTPClient();

    void enqueue(Reply reply);
    QList<HTTPRequest> requests() const;
    // Transfers whose reader or caller let go before the body ended.
    int cancelledTransfers() const;

    QCoro::Task<HTTPDataResult> data(HTTPRequest request, TaskHandle task) override;
    QCoro::Task<HTTPBytesResult> bytes(HTTPRequest request, TaskHandle task) override;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
