#include "support/RenderedText.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace RenderedText {

const QList<Sample>& samples() {
    static const QList<Sample> list{
        {QStringLiteral("en"),
         QStringLiteral("Noto Sans"),
         {QStringLiteral("Please restart the application after the update."),
          QStringLiteral("Invoice 2024-03: total $1,280.50 due on Friday"),
          QStringLiteral("The quick brown fox jumps over the lazy dog.")}},
        {QStringLiteral("zh-Hans"),
         QStringLiteral("Noto Sans CJK SC"),
         {QStringLiteral("我们明天下午三点在会议室开会。"),
          QStringLiteral("请在设置中填写模型服务的地址和密钥。"),
          QStringLiteral("今天天气很好，适合出去散步。")}},
        {QStringLiteral("zh-Hant"),
         QStringLiteral("Noto Sans CJK TC"),
         {QStringLiteral("這個軟體可以識別螢幕上的文字。"),
          QStringLiteral("臺灣的夜市有許多美味的傳統小吃。"),
          QStringLiteral("請在設定中輸入伺服器的網址。")}},
        {QStringLiteral("ja"),
         QStringLiteral("Noto Sans CJK JP"),
         {QStringLiteral("東京の天気は明日から雨になるでしょう。"),
          QStringLiteral("このボタンを押すとファイルが保存されます。"),
          QStringLiteral("会議は午後三時から始まります。")}},
        {QStringLiteral("ko"),
         QStringLiteral("Noto Sans CJK KR"),
         {QStringLiteral("오늘은 날씨가 좋아서 공원에 갔습니다."),
          QStringLiteral("설정에서 서비스 주소와 키를 입력하세요."),
          QStringLiteral("회의는 오후 세 시에 시작합니다.")}},
        {QStringLiteral("mixed"),
         QStringLiteral("Noto Sans CJK SC"),
         {QStringLiteral("我们使用 Python 和 Qt 开发了一个工具。"),
          QStringLiteral("请打开 Settings 页面，然后点击 Save 按钮。"),
          QStringLiteral("版本 2.4 支持 Linux 和 macOS 系统。")}},
    };
    return list;
}

Page render(const QStringList& lines, const QString& family, int pixelSize, bool dark) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    const int margin = pixelSize;
    const int lineHeight = metrics.height() * 3 / 2;
    int width = 0;
    for (const QString& line : lines) {
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    Page page;
    page.image =
        QImage(width + 2 * margin, int(lines.size()) * lineHeight + margin, QImage::Format_RGB32);
    page.image.fill(dark ? QColor(30, 30, 34) : QColor(Qt::white));
    QPainter painter(&page.image);
    painter.setFont(font);
    painter.setPen(dark ? QColor(230, 230, 230) : QColor(20, 20, 20));
    int y = margin / 2;
    for (const QString& line : lines) {
        const QRect rect(margin, y + (lineHeight - metrics.height()) / 2,
                         metrics.horizontalAdvance(line), metrics.height());
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, line);
        page.lineRects.append(rect);
        y += lineHeight;
    }
    return page;
}

Page renderScreen(QSize size) {
    Page page;
    page.image = QImage(size, QImage::Format_RGB32);
    page.image.fill(QColor(236, 236, 240));
    QPainter painter(&page.image);
    const QList<Sample>& all = samples();
    // One white panel per sample, top to bottom, each at its own text size,
    // over two thirds of the width; the rest is the bare desktop colour.
    int y = 24;
    for (qsizetype index = 0; index < all.size(); ++index) {
        const Sample& sample = all[index];
        QFont font(sample.family);
        font.setPixelSize(int(14 + 2 * index));
        const QFontMetrics metrics(font);
        const int lineHeight = metrics.height() * 5 / 4;
        const int panelHeight = int(sample.lines.size()) * lineHeight + 24;
        painter.fillRect(QRect(24, y, size.width() * 2 / 3, panelHeight), Qt::white);
        painter.setFont(font);
        painter.setPen(QColor(25, 25, 30));
        int lineY = y + 12;
        for (const QString& line : sample.lines) {
            const QRect rect(48, lineY, metrics.horizontalAdvance(line), metrics.height());
            painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, line);
            page.lineRects.append(rect);
            lineY += lineHeight;
        }
        y += panelHeight + 16;
    }
    return page;
}

double characterErrorRate(const QString& expected, const QString& recognised) {
    const QList<uint> a = expected.toUcs4();
    const QList<uint> b = recognised.toUcs4();
    std::vector<qsizetype> previous(size_t(b.size()) + 1);
    std::vector<qsizetype> current(size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j) {
        previous[size_t(j)] = j;
    }
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype substitution = previous[size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[size_t(j)] =
                std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return double(previous[size_t(b.size())]) / double(std::max<qsizetype>(1, a.size()));
}

} // namespace RenderedText
