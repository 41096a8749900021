#include "Services/DeepSeekError.h"

#include <QTest>

Q_DECLARE_METATYPE(DeepSeekError)

class TestDeepSeekError : public QObject {
    Q_OBJECT

private slots:
    void descriptions_data() {
        QTest::addColumn<DeepSeekError>("error");
        QTest::addColumn<QString>("expected");

        QTest::newRow("header, empty name")
            << DeepSeekError::invalidHeader({}) << QStringLiteral("自定义 Header 格式无效。");
        QTest::newRow("header, named") << DeepSeekError::invalidHeader(QStringLiteral("X-Team"))
                                       << QStringLiteral("Header\u201CX-Team\u201D格式无效。");
        QTest::newRow("api error without code")
            << DeepSeekError::apiError(QStringLiteral("Rate limited"), QStringLiteral("quota"),
                                       std::nullopt)
            << QStringLiteral("Rate limited");
        QTest::newRow("api error with code")
            << DeepSeekError::apiError(QStringLiteral("Rate limited"), std::nullopt,
                                       QStringLiteral("429"))
            << QStringLiteral("Rate limited\uFF08429\uFF09");
        QTest::newRow("api error with empty code")
            << DeepSeekError::apiError(QStringLiteral("Bad"), std::nullopt, QString())
            << QStringLiteral("Bad\uFF08\uFF09");
        QTest::newRow("api error, empty message, no code")
            << DeepSeekError::apiError(QString(), std::nullopt, std::nullopt) << QString();
        QTest::newRow("http 404, empty body") << DeepSeekError::httpStatus(404, QString())
                                              << QStringLiteral("请求失败\uFF08HTTP 404\uFF09");
        QTest::newRow("http 404, absent body") << DeepSeekError::httpStatus(404, std::nullopt)
                                               << QStringLiteral("请求失败\uFF08HTTP 404\uFF09");
        QTest::newRow("http 500, body of several lines")
            << DeepSeekError::httpStatus(500, QStringLiteral("<html>\n  oops\n</html>\n"))
            << QStringLiteral("请求失败\uFF08HTTP 500\uFF09\uFF1A<html>\n  oops\n</html>\n");
        // What the service sends is shown up to 300 characters, so a page
        // never becomes the error line (nor a stored or resent answer).
        const QString page = QString(299, QLatin1Char('a')) + QStringLiteral("bcd") +
                             QString(100000, QLatin1Char('z'));
        QTest::newRow("http 502, long body cut")
            << DeepSeekError::httpStatus(502, page)
            << QStringLiteral("请求失败\uFF08HTTP 502\uFF09\uFF1A") +
                   QString(299, QLatin1Char('a')) + QStringLiteral("b\u2026");
        QTest::newRow("body of exactly 300 characters stays whole")
            << DeepSeekError::httpStatus(502, QString(300, QLatin1Char('x')))
            << QStringLiteral("请求失败\uFF08HTTP 502\uFF09\uFF1A") +
                   QString(300, QLatin1Char('x'));
        // Characters as a person counts them: an emoji with its modifier (four
        // UTF-16 units) is one, and is never split.
        const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");
        QString thumbsPage;
        for (int i = 0; i < 400; ++i) {
            thumbsPage += thumbs;
        }
        QString thumbsShown;
        for (int i = 0; i < 300; ++i) {
            thumbsShown += thumbs;
        }
        QTest::newRow("cut between characters, not inside one")
            << DeepSeekError::httpStatus(500, thumbsPage)
            << QStringLiteral("请求失败\uFF08HTTP 500\uFF09\uFF1A") + thumbsShown +
                   QStringLiteral("\u2026");
        QTest::newRow("long api message cut, code kept")
            << DeepSeekError::apiError(page, std::nullopt, QStringLiteral("bad_gateway"))
            << QString(299, QLatin1Char('a')) + QStringLiteral("b\u2026\uFF08bad_gateway\uFF09");
        QTest::newRow("negative status") << DeepSeekError::httpStatus(-1, std::nullopt)
                                         << QStringLiteral("请求失败\uFF08HTTP -1\uFF09");
        QTest::newRow("transport") << DeepSeekError::transport(QStringLiteral("Connection refused"))
                                   << QStringLiteral("网络连接失败\uFF1AConnection refused");
        QTest::newRow("decoding") << DeepSeekError::decoding(QStringLiteral("bad json"))
                                  << QStringLiteral("响应解析失败\uFF1Abad json");
        QTest::newRow("missing key")
            << DeepSeekError::missingAPIKey()
            << QStringLiteral("尚未配置 API Key 或认证 Header\uFF0C请先在设置中填写。");
        QTest::newRow("missing model")
            << DeepSeekError::missingModel() << QStringLiteral("尚未填写模型名称。");
        QTest::newRow("invalid url")
            << DeepSeekError::invalidConnectionURL()
            << QStringLiteral("连接 URL 无效\uFF0C请填写完整的 HTTP 或 HTTPS 地址。");
        QTest::newRow("invalid token limit") << DeepSeekError::invalidMaxOutputTokens()
                                             << QStringLiteral("最大输出 Token 必须大于 0。");
        QTest::newRow("invalid response")
            << DeepSeekError::invalidResponse() << QStringLiteral("服务返回了无法识别的响应。");
        QTest::newRow("empty response") << DeepSeekError::emptyResponse()
                                        << QStringLiteral("服务没有返回内容\uFF0C请稍后重试。");
    }

    void descriptions() {
        QFETCH(DeepSeekError, error);
        QFETCH(QString, expected);
        QCOMPARE(error.description(), expected);
        QCOMPARE(QString::fromUtf8(error.what()), expected);
        QCOMPARE(describeError(std::make_exception_ptr(error)), expected);
    }

    void equality() {
        const auto withoutType =
            DeepSeekError::apiError(QStringLiteral("m"), std::nullopt, QStringLiteral("c"));
        const auto emptyType =
            DeepSeekError::apiError(QStringLiteral("m"), QString(), QStringLiteral("c"));
        QVERIFY(!(withoutType == emptyType));
        QVERIFY(withoutType ==
                DeepSeekError::apiError(QStringLiteral("m"), std::nullopt, QStringLiteral("c")));
        QVERIFY(!(DeepSeekError::httpStatus(404, std::nullopt) ==
                  DeepSeekError::httpStatus(404, QString())));
        QVERIFY(!(DeepSeekError::transport(QStringLiteral("x")) ==
                  DeepSeekError::decoding(QStringLiteral("x"))));
        QVERIFY(DeepSeekError::missingModel() == DeepSeekError::missingModel());
    }
};

QTEST_GUILESS_MAIN(TestDeepSeekError)
#include "tst_deepseekerror.moc"
