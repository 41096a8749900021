// Regions framed a little past a real window's edges: a window of known
// text under openbox (a light and a dark theme) on a desktop that draws a
// soft shadow around it, grabbed from the screen as a capture grabs it and
// read by the recogniser with the application's language detection. The
// frame's border, its title bar, its handle and the shadow must add no
// line and no character, also where the text runs a few pixels from the
// border as in a terminal, and the language must stay the text's.

#include "Features/OCR/OCREngineError.h"
#include "Features/OCR/VisionOCREngine.h"
#include "Features/Translate/TranslationService.h"
#include "support/PrivateWindowManager.h"
#include "support/PrivateXServer.h"
#include "support/RenderedText.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// The text of a window: lines of one sample at 18 px, light or dark, a
// roomy margin left and right or a terminal's few pixels.
class TextWindow : public QWidget {
public:
    TextWindow(const RenderedText::Sample& sample, bool dark, int margin)
        : m_sample(sample)
        , m_dark(dark)
        , m_margin(margin) {
        QFont font(m_sample.family);
        font.setPixelSize(18);
        const QFontMetrics metrics(font);
        int width = 0;
        for (const QString& line : m_sample.lines) {
            width = std::max(width, metrics.horizontalAdvance(line));
        }
        resize(width + 2 * m_margin, int(m_sample.lines.size()) * pitch + top);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), m_dark ? QColor(36, 36, 40) : QColor(Qt::white));
        QFont font(m_sample.family);
        font.setPixelSize(18);
        painter.setFont(font);
        painter.setPen(m_dark ? QColor(225, 225, 228) : QColor(30, 30, 34));
        int y = top / 2;
        for (const QString& line : m_sample.lines) {
            painter.drawText(QRect(m_margin, y, width() - m_margin, pitch),
                             Qt::AlignLeft | Qt::AlignVCenter, line);
            y += pitch;
        }
    }

private:
    static constexpr int top = 24;
    static constexpr int pitch = 34;
    RenderedText::Sample m_sample;
    bool m_dark;
    int m_margin;
};

// A box blur, run three times: close enough to the Gaussian that
// compositors cast their shadows with.
QImage blurred(const QImage& source, int radius) {
    QImage image = source.convertToFormat(QImage::Format_Grayscale8);
    for (int pass = 0; pass < 3; ++pass) {
        for (const bool horizontal : {true, false}) {
            QImage out(image.size(), QImage::Format_Grayscale8);
            const int length = horizontal ? image.width() : image.height();
            const int lines = horizontal ? image.height() : image.width();
            for (int line = 0; line < lines; ++line) {
                const auto at = [&](int i) {
                    i = std::clamp(i, 0, length - 1);
                    return horizontal ? image.constScanLine(line)[i] : image.constScanLine(i)[line];
                };
                int sum = 0;
                for (int i = -radius; i <= radius; ++i) {
                    sum += at(i);
                }
                for (int i = 0; i < length; ++i) {
                    const uchar value = uchar(sum / (2 * radius + 1));
                    if (horizontal) {
                        out.scanLine(line)[i] = value;
                    } else {
                        out.scanLine(i)[line] = value;
                    }
                    sum += at(i + radius + 1) - at(i - radius);
                }
            }
            image = out;
        }
    }
    return image;
}

// The desktop: a wallpaper with the soft shadow a compositor casts around
// the window's frame, set as the root window's background.
void paintDesktop(const QRect& frame) {
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();
    QImage desktop(size, QImage::Format_RGB32);
    QPainter painter(&desktop);
    QLinearGradient wallpaper(0, 0, size.width(), size.height());
    wallpaper.setColorAt(0, QColor(92, 122, 150));
    wallpaper.setColorAt(1, QColor(58, 84, 110));
    painter.fillRect(desktop.rect(), wallpaper);
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter(&mask).fillRect(frame.translated(0, 4), QColor(255, 255, 255));
    const QImage shadow = blurred(mask, 7);
    QImage alpha(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(alpha.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            row[x] = qPremultiply(qRgba(0, 0, 0, shadow.constScanLine(y)[x] * 115 / 255));
        }
    }
    painter.drawImage(0, 0, alpha);
    painter.end();

    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const Pixmap pixmap = XCreatePixmap(display, root, uint(size.width()), uint(size.height()),
                                        uint(DefaultDepth(display, screen)));
    XImage* image =
        XCreateImage(display, DefaultVisual(display, screen), uint(DefaultDepth(display, screen)),
                     ZPixmap, 0, reinterpret_cast<char*>(desktop.bits()), uint(size.width()),
                     uint(size.height()), 32, int(desktop.bytesPerLine()));
    const GC context = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, context, image, 0, 0, 0, 0, uint(size.width()), uint(size.height()));
    image->data = nullptr; // the QImage's
    XDestroyImage(image);
    XFreeGC(display, context);
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XClearWindow(display, root);
    XFreePixmap(display, pixmap);
    XSync(display, False);
}

// Which of the content's edges a region goes past.
enum Side { left = 1, right = 2, top = 4, bottom = 8 };

const RenderedText::Sample& sample(const QString& language) {
    for (const RenderedText::Sample& each : RenderedText::samples()) {
        if (each.language == language) {
            return each;
        }
    }
    qFatal("no sample");
}

} // namespace

class TestWindowEdges : public QObject {
    Q_OBJECT

    std::unique_ptr<VisionOCREngine> m_engine;
    QTemporaryDir m_configs;
    const QString m_config = m_configs.filePath(QStringLiteral("rc.xml"));
    // The scene on screen: theme, language and margin.
    QString m_theme;
    QString m_language;
    int m_margin = 0;
    std::unique_ptr<PrivateWindowManager> m_windowManager;
    std::unique_ptr<TextWindow> m_window;

    static QString title(const QString& language) {
        if (language == QLatin1String("zh-Hans")) {
            return QStringLiteral("笔记");
        }
        if (language == QLatin1String("zh-Hant")) {
            return QStringLiteral("筆記");
        }
        return QStringLiteral("Notes");
    }

    // Openbox with the theme, and the window of the language's text in it;
    // what went wrong, empty when it is on screen.
    QString showScene(const QString& theme, const QString& language, int margin) {
        if (theme == m_theme && language == m_language && margin == m_margin && m_window) {
            return {};
        }
        m_window.reset();
        m_language.clear();
        if (theme != m_theme) {
            m_theme.clear();
            QFile file(m_config);
            if (!file.open(QIODevice::WriteOnly)) {
                return QStringLiteral("cannot write %1").arg(m_config);
            }
            file.write(QStringLiteral("<?xml version=\"1.0\"?>\n"
                                      "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                                      "<theme><name>%1</name></theme></openbox_config>\n")
                           .arg(theme)
                           .toUtf8());
            file.close();
            if (!m_windowManager) {
                m_windowManager = std::make_unique<PrivateWindowManager>(m_config);
                if (!m_windowManager->waitUntilRunning()) {
                    return QStringLiteral("openbox did not start: %1")
                        .arg(m_windowManager->error());
                }
            } else if (QProcess::execute(QStringLiteral("openbox"),
                                         {QStringLiteral("--reconfigure")}) != 0) {
                return QStringLiteral("openbox did not take the theme");
            }
            m_theme = theme;
        }
        const bool dark = theme == QLatin1String("Onyx");
        m_window = std::make_unique<TextWindow>(sample(language), dark, margin);
        m_window->setWindowTitle(title(language));
        m_window->move(120, 90);
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_window.get())) {
            return QStringLiteral("the window did not become active");
        }
        // The frame comes with the window manager's extents.
        const auto framed = [this] {
            return m_window->frameGeometry().top() < m_window->geometry().top();
        };
        if (!QTest::qWaitFor(framed)) {
            return QStringLiteral("the window has no frame");
        }
        paintDesktop(m_window->frameGeometry());
        QTest::qWait(300);
        m_language = language;
        m_margin = margin;
        return {};
    }

private slots:
    void initTestCase() {
        m_engine = std::make_unique<VisionOCREngine>(VisionOCREngine::defaultRecognitionLanguages(),
                                                     &TranslationService::detectLanguage);
    }

    void cleanupTestCase() {
        m_window.reset();
        m_windowManager.reset();
    }

    void framedPastTheEdges_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("sides");
        QTest::addColumn<int>("past");
        const std::vector<std::pair<const char*, int>> regions{
            {"left side", left},          {"right side", right},
            {"both sides", left | right}, {"title bar", top},
            {"bottom edge", bottom},      {"all around", left | right | top | bottom},
        };
        // A terminal draws its text a few pixels from the border, which
        // then touches the first letter of every line.
        const std::vector<std::pair<const char*, int>> besideTheBorder{
            {"left side", left},
            {"right side", right},
            {"all around", left | right | top | bottom},
        };
        for (const char* theme : {"Clearlooks", "Onyx"}) {
            for (const char* language : {"en", "zh-Hans", "zh-Hant"}) {
                for (const int margin : {24, 3}) {
                    const char* kind = margin > 3 ? "" : ", terminal";
                    QTest::addRow("%s %s%s, content only", theme, language, kind)
                        << QString::fromLatin1(theme) << QString::fromLatin1(language) << margin
                        << 0 << 0;
                    for (const auto& [name, sides] : margin > 3 ? regions : besideTheBorder) {
                        for (const int past : {7, 15, 25}) {
                            QTest::addRow("%s %s%s, %s %d px", theme, language, kind, name, past)
                                << QString::fromLatin1(theme) << QString::fromLatin1(language)
                                << margin << sides << past;
                        }
                    }
                }
            }
        }
    }

    void framedPastTheEdges() {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QFETCH(int, margin);
        QFETCH(int, sides);
        QFETCH(int, past);
        const QString scene = showScene(theme, language, margin);
        QVERIFY2(scene.isEmpty(), qPrintable(scene));
        const QRect content = m_window->geometry();
        const QRect frame = m_window->frameGeometry();
        const QRect region = content.adjusted(sides & left ? -past : 0, sides & top ? -past : 0,
                                              sides & right ? past : 0, sides & bottom ? past : 0);
        const QImage image =
            QGuiApplication::primaryScreen()
                ->grabWindow(0, region.x(), region.y(), region.width(), region.height())
                .toImage();
        const QString name = QStringLiteral("%1/windowedges-%2.png")
                                 .arg(testOutputDirectory(),
                                      QString::fromLatin1(QTest::currentDataTag())
                                          .replace(QRegularExpression(QStringLiteral("[^\\w]+")),
                                                   QStringLiteral("-")));

        OCRResult result;
        try {
            result = runTask(m_engine->recognize(image));
        } catch (const OCREngineError& error) {
            image.save(name);
            QFAIL(qPrintable(QStringLiteral("%1 (%2)").arg(error.description(), name)));
        }
        QStringList lines;
        for (const OCRParagraph& paragraph : result.paragraphs) {
            lines.append(paragraph.text);
        }
        // A title bar framed whole holds the window's title, which is text.
        if (region.top() <= frame.top() && !lines.isEmpty() && lines.front() == title(language)) {
            lines.removeFirst();
        }
        const QStringList expected = sample(language).lines;
        QStringList faults;
        if (lines != expected) {
            faults.append(QStringLiteral("read \"%1\"").arg(lines.join(QStringLiteral("\" | \""))));
        }
        if (result.detectedLanguage != language) {
            faults.append(
                QStringLiteral("language %1").arg(result.detectedLanguage.value_or("none")));
        }
        if (!faults.isEmpty()) {
            image.save(name);
            faults.append(name);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }
};

ZELTO_PRIVATE_X_TEST_MAIN(TestWindowEdges)
#include "tst_windowedges_x11.moc"
