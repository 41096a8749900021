#include "Services/HTTPErrorBody.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<QString>)

class TestHTTPErrorBody : public QObject {
    Q_OBJECT

private slots:
    // What a person would read on the page, one line per block.
    void textOfHTML_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");

        QTest::newRow("nginx's 502 page")
            << "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
               "<center><h1>502 Bad Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n"
               "</body>\r\n</html>\r\n"
            << "502 Bad Gateway\nnginx";
        QTest::newRow("scripts, styles and comments are not text")
            << "<!DOCTYPE html><html><head><style>p { color: red }</style>"
               "<script>var page = '<p>not shown</p>';</script></head><body>"
               "<!-- <p>hidden</p> --><p>Upstream   timed\n out</p>"
               "<noscript>Enable JavaScript</noscript><script src=x></script></body></html>"
            << "Upstream timed out";
        QTest::newRow("inline tags join their text, blocks break lines")
            << "<div><b>Error</b> 1020: <a href='/help'>Access</a>denied</div><p>Ray ID: 7f</p>"
            << "Error 1020: Accessdenied\nRay ID: 7f";
        QTest::newRow("character references")
            << "<p>Tom &amp; Jerry &lt;3 &quot;x&quot; &#21592;&#x5DE5; caf&eacute; &nbsp;&amp</p>"
            << "Tom & Jerry <3 \"x\" 员工 caf&eacute; &amp";
        QTest::newRow("a > inside a quoted attribute") << "<p title=\"a > b\">shown</p>"
                                                       << "shown";
        QTest::newRow("a < in the text") << "<p>1 < 2 and x <- y</p>"
                                         << "1 < 2 and x <- y";
        QTest::newRow("only a title")
            << "<html><head><title>Service Unavailable</title></head><body></body></html>"
            << "Service Unavailable";
        QTest::newRow("a script that never ends hides the rest")
            << "<p>before</p><script>while (true) {"
            << "before";
        QTest::newRow("nothing to read") << "<html><body><img src=a></body></html>"
                                         << "";
    }

    void textOfHTML() {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(HTTPErrorBody::textOfHTML(html), text);
    }

    void looksLikeHTML_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("html");

        QTest::newRow("doctype") << "<!DOCTYPE html><title>x</title>" << true;
        QTest::newRow("html element after a BOM and blank lines")
            << "\uFEFF\n\n  <html><body>x</body></html>" << true;
        QTest::newRow("a fragment with closing tags") << "<h1>502</h1>" << true;
        QTest::newRow("plain text") << "upstream connect error" << false;
        QTest::newRow("json") << R"({"error":"<b>no</b>"})" << false;
        QTest::newRow("text that starts with <") << "<unknown error>" << false;
        QTest::newRow("a lone <") << "<" << false;
    }

    void looksLikeHTML() {
        QFETCH(QString, body);
        QFETCH(bool, html);
        QCOMPARE(HTTPErrorBody::looksLikeHTML(body), html);
    }

    // The body as the error line gets it.
    void text_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<std::optional<QString>>("text");

        QTest::newRow("plain text, whole")
            << QByteArray("no healthy upstream\n") << false
            << std::optional<QString>(QStringLiteral("no healthy upstream\n"));
        QTest::newRow("a page, whole")
            << QByteArray("<html><body><h1>403 Forbidden</h1></body></html>") << false
            << std::optional<QString>(QStringLiteral("403 Forbidden"));
        // Cut after the first byte of "误" (three bytes): that character goes,
        // the rest reads as text.
        QTest::newRow("cut inside a character")
            << QByteArray("网关错\xe8", 10) << true
            << std::optional<QString>(QStringLiteral("网关错\u2026"));
        QTest::newRow("cut between characters")
            << QByteArray("网关错误") << true
            << std::optional<QString>(QStringLiteral("网关错误\u2026"));
        QTest::newRow("a cut page")
            << QByteArray("<html><body><p>Too many requests</p><script>var a") << true
            << std::optional<QString>(QStringLiteral("Too many requests\u2026"));
        QTest::newRow("not UTF-8")
            << QByteArray("\xff\xfe\x00", 3) << false << std::optional<QString>();
        QTest::newRow("empty") << QByteArray() << false << std::optional<QString>(QString());
    }

    void text() {
        QFETCH(QByteArray, body);
        QFETCH(bool, truncated);
        QFETCH(std::optional<QString>, text);
        QCOMPARE(HTTPErrorBody::text(body, truncated), text);
    }
};

QTEST_GUILESS_MAIN(TestHTTPErrorBody)
#include "tst_httperrorbody.moc"
