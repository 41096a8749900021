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

QStringList denseLines(bool traditional) {
    const QStringList english{
        QStringLiteral("Release notes for version 3.2, published on 14 March 2025"),
        QStringLiteral("The settings window now remembers the last page you opened."),
        QStringLiteral("Recognition runs on the device; no image leaves your computer."),
        QStringLiteral("Press Super+Shift+T to capture a region and translate it."),
        QStringLiteral("History keeps the last 500 records in a private folder."),
        QStringLiteral("Known issue: the tray icon may vanish after a desktop restart."),
        QStringLiteral("Download size: 48.6 MB (checksums are listed on the website)."),
        QStringLiteral("Thanks to everyone who tested the beta builds last month."),
    };
    const QStringList simplified{
        QStringLiteral("双显示器用户现在可以分别设置缩放比例。"),
        QStringLiteral("修复了在高分辨率显示器上界面模糊的问题。"),
        QStringLiteral("点击设置按钮可以修改显示器的分辨率。"),
        QStringLiteral("网络连接中断后，应用会在三十秒内自动重试。"),
        QStringLiteral("设置窗口现在会记住你上次打开的页面。"),
        QStringLiteral("团队感谢所有报告问题并提供反馈的用户。"),
        QStringLiteral("感谢团队每一位成员的辛勤付出。"),
        QStringLiteral("这个版本还改进了繁体中文和日文的识别速度。"),
    };
    const QStringList traditionalChinese{
        QStringLiteral("雙螢幕使用者現在可以分別設定縮放比例。"),
        QStringLiteral("修復了在高解析度顯示器上介面模糊的問題。"),
        QStringLiteral("點擊設定按鈕可以修改顯示器的解析度。"),
        QStringLiteral("網路連線中斷後，應用程式會在三十秒內自動重試。"),
        QStringLiteral("設定視窗現在會記住您上次開啟的頁面。"),
        QStringLiteral("團隊感謝所有回報問題並提供意見的使用者。"),
        QStringLiteral("感謝團隊每一位成員的辛勤付出。"),
        QStringLiteral("這個版本還改進了繁體中文和日文的辨識速度。"),
    };
    const QStringList& chinese = traditional ? traditionalChinese : simplified;
    QStringList lines;
    for (qsizetype i = 0; i < english.size(); ++i) {
        lines << english[i] << chinese[i];
    }
    return lines;
}

Page renderDense(bool traditional, QSize size) {
    const QStringList lines = denseLines(traditional);
    const QString chineseFamily =
        traditional ? QStringLiteral("Noto Sans CJK TC") : QStringLiteral("Noto Sans CJK SC");
    constexpr int pixelSizes[] = {16, 20, 24, 18};
    Page page;
    page.image = QImage(size, QImage::Format_RGB32);
    page.image.fill(Qt::white);
    QPainter painter(&page.image);
    painter.setPen(QColor(40, 40, 46));
    const int pitch = size.height() / int(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QFont font(i % 2 == 0 ? QStringLiteral("Noto Sans") : chineseFamily);
        font.setPixelSize(pixelSizes[(i / 2) % 4]);
        const QFontMetrics metrics(font);
        const QRect rect(40, int(i) * pitch + (pitch - metrics.height()) / 2,
                         metrics.horizontalAdvance(lines[i]), metrics.height());
        painter.setFont(font);
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
        page.lineRects.append(rect);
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
