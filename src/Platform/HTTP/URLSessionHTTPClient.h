#pragma once

#include "Platform/HTTP/HTTPClientProtocol.h"

#include <QPointer>

class QNetworkAccessManager;

// The HTTP seam over QNetworkAccessManager.
//
// - Success is decided by the HTTP status, never by QNetworkReply::error():
//   a 401 or a 500 is an answer whose body is delivered like any other.
// - Redirects are followed only to the same origin (scheme, host and port),
//   so the key and the extra headers never travel to another host; a
//   redirect elsewhere is returned as the 3xx answer it is.
// - The request's timeout is Qt's transfer timeout (inactivity). A timeout
//   fails with "请求超时。"; a cancel of our own is told apart from it by a
//   flag, since Qt reports both as OperationCanceledError.
// - Qt adds User-Agent, Accept-Language and Accept-Encoding when the request
//   does not set them; every header the request sets is sent as given.
class URLSessionHTTPClient : public HTTPClientProtocol {
public:
    URLSessionHTTPClient();
    ~URLSessionHTTPClient() override;

    // The instance every model client uses unless given another.
    static URLSessionHTTPClient& shared();

    QCoro::Task<HTTPDataResult> data(HTTPRequest request, TaskHandle task) override;
    QCoro::Task<HTTPBytesResult> bytes(HTTPRequest request, TaskHandle task) override;

private:
    QNetworkAccessManager* manager();

    QPointer<QNetworkAccessManager> m_manager;
};
