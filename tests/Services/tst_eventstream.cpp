#include "Services/EventStream.h"

#include <QTest>

namespace {

// Splits the input into pieces of the given size (0: all at once).
QList<QByteArray> chunked(const QByteArray& bytes, int size) {
    if (size <= 0) {
        return {bytes};
    }
    QList<QByteArray> pieces;
    for (qsizetype i = 0; i < bytes.size(); i += size) {
        pieces.append(bytes.mid(i, size));
    }
    return pieces;
}

} // namespace

class TestEventStream : public QObject {
    Q_OBJECT

private slots:
    void splitsLinesWhateverTheReads_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QByteArray>>("lines");

        QTest::newRow("LF") << QByteArray("a\nb\n") << QList<QByteArray>{"a", "b"};
        QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << QList<QByteArray>{"a", "b"};
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << QList<QByteArray>{"a", "b"};
        QTest::newRow("mixed, blank lines kept")
            << QByteArray("a\r\n\r\nb\n\nc\r\rd")
            << QList<QByteArray>{"a", "", "b", "", "c", "", "d"};
        QTest::newRow("last line without terminator")
            << QByteArray("data: 1\ndata: 2") << QList<QByteArray>{"data: 1", "data: 2"};
        QTest::newRow("LF CR is two terminators")
            << QByteArray("a\n\rb") << QList<QByteArray>{"a", "", "b"};
        QTest::newRow("UTF-8 kept whole")
            << QByteArray("data: \xe4\xbd\xa0\xe5\xa5\xbd\n\xf0\x9f\x98\x80\r\n")
            << QList<QByteArray>{"data: \xe4\xbd\xa0\xe5\xa5\xbd", "\xf0\x9f\x98\x80"};
        QTest::newRow("nothing") << QByteArray() << QList<QByteArray>{};
    }

    void splitsLinesWhateverTheReads() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QByteArray>, lines);
        for (int size : {1, 2, 3, 5, 0}) {
            LineSplitter splitter;
            QList<QByteArray> got;
            for (const QByteArray& piece : chunked(bytes, size)) {
                QList<QByteArrayView> lines;
                splitter.feed(piece, lines);
                for (const QByteArrayView line : std::as_const(lines)) {
                    got.append(line.toByteArray());
                }
            }
            if (const auto last = splitter.finish()) {
                got.append(*last);
            }
            QVERIFY2(got == lines, qPrintable(QStringLiteral("pieces of %1").arg(size)));
        }
    }

    void findsDataPayloads_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("isData");

        QTest::newRow("with space") << QByteArray("data: {}") << QByteArray("{}") << true;
        QTest::newRow("without space") << QByteArray("data:{}") << QByteArray("{}") << true;
        QTest::newRow("spaces and tabs around")
            << QByteArray(" \tdata: \t {\"a\":1} \t\r") << QByteArray("{\"a\":1}") << true;
        QTest::newRow("empty payload") << QByteArray("data:") << QByteArray() << true;
        QTest::newRow("unicode space before") << QByteArray("\xe3\x80\x80"
                                                            "data: x\xc2\xa0")
                                              << QByteArray("x") << true;
        QTest::newRow("upper case") << QByteArray("Data: {}") << QByteArray() << false;
        QTest::newRow("comment") << QByteArray(": keep-alive") << QByteArray() << false;
        QTest::newRow("event name") << QByteArray("event: ping") << QByteArray() << false;
        QTest::newRow("blank") << QByteArray("   ") << QByteArray() << false;
        QTest::newRow("id") << QByteArray("id: data:") << QByteArray() << false;
    }

    void findsDataPayloads() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, payload);
        QFETCH(bool, isData);
        const auto found = dataPayload(line);
        QCOMPARE(found.has_value(), isData);
        if (found) {
            QCOMPARE(*found, payload);
        }
    }

    void utf8TextIsAbsentForInvalidBytes() {
        QCOMPARE(utf8Text("plain \xe4\xbd\xa0"),
                 std::optional<QString>(QStringLiteral("plain 你")));
        QCOMPARE(utf8Text(QByteArray()), std::optional<QString>(QString()));
        QVERIFY(!utf8Text("bad \xff\xfe").has_value());
        QVERIFY(!utf8Text("cut \xe4\xbd").has_value());
    }
};

QTEST_GUILESS_MAIN(TestEventStream)
#include "tst_eventstream.moc"
