#include "Platform/Clipboard/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>

Pasteboard::~Pasteboard() = default;

namespace {

// Targets of the X11 selection protocol itself (and Qt's own image
// stand-in), not contents: copying them back would be meaningless.
bool isBookkeeping(const QString& format) {
    static const QSet<QString> names{QStringLiteral("TARGETS"),
                                     QStringLiteral("MULTIPLE"),
                                     QStringLiteral("TIMESTAMP"),
                                     QStringLiteral("SAVE_TARGETS"),
                                     QStringLiteral("DELETE"),
                                     QStringLiteral("INCR"),
                                     QStringLiteral("INSERT_PROPERTY"),
                                     QStringLiteral("INSERT_SELECTION"),
                                     QStringLiteral("application/x-qt-image")};
    return format.isEmpty() || names.contains(format);
}

// Contents this process holds; counts the requests other clients make
// for them.
class CountingMimeData : public QMimeData {
public:
    explicit CountingMimeData(std::shared_ptr<qint64> served)
        : m_served(std::move(served)) {}

    // Reads of our own (a snapshot of what we hold) are not requests.
    static inline bool ownRead = false;

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override {
        if (!ownRead) {
            ++*m_served;
        }
        return QMimeData::retrieveData(format, type);
    }

private:
    // Shared: the clipboard may keep these contents after the pasteboard
    // that wrote them is gone.
    std::shared_ptr<qint64> m_served;
};

class OwnRead {
public:
    OwnRead() { CountingMimeData::ownRead = true; }
    ~OwnRead() { CountingMimeData::ownRead = false; }
    OwnRead(const OwnRead&) = delete;
    OwnRead& operator=(const OwnRead&) = delete;
};

class QtPasteboard final : public Pasteboard {
public:
    QtPasteboard() {
        connect(QGuiApplication::clipboard(), &QClipboard::changed, this,
                [this](QClipboard::Mode mode) {
                    if (mode == QClipboard::Clipboard) {
                        ++m_changeCount;
                        emit changed();
                    }
                });
    }

    qint64 changeCount() const override { return m_changeCount; }

    QStringList formats() const override {
        OwnRead guard;
        const QMimeData* contents = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (contents == nullptr) {
            return {};
        }
        QStringList result;
        const QStringList offered = contents->formats();
        for (const QString& format : offered) {
            if (!isBookkeeping(format) && !result.contains(format)) {
                result.append(format);
            }
        }
        return result;
    }

    std::optional<QByteArray> data(const QString& format) const override {
        OwnRead guard;
        const QMimeData* contents = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (contents == nullptr) {
            return std::nullopt;
        }
        // Qt answers a refused or failed transfer with empty bytes, so empty
        // counts as no data.
        QByteArray bytes = contents->data(format);
        if (bytes.isEmpty()) {
            return std::nullopt;
        }
        return bytes;
    }

    std::optional<QString> text() const override {
        OwnRead guard;
        const QMimeData* contents = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (contents == nullptr || !contents->hasText()) {
            return std::nullopt;
        }
        return contents->text();
    }

    QImage image() const override {
        OwnRead guard;
        return QGuiApplication::clipboard()->image(QClipboard::Clipboard);
    }

    void write(const QList<Entry>& entries) override {
        auto* contents = new CountingMimeData(m_servedCount);
        for (const Entry& entry : entries) {
            contents->setData(entry.format, entry.data);
        }
        QGuiApplication::clipboard()->setMimeData(contents, QClipboard::Clipboard);
    }

    void writeText(const QString& text) override {
        auto* contents = new CountingMimeData(m_servedCount);
        contents->setText(text);
        QGuiApplication::clipboard()->setMimeData(contents, QClipboard::Clipboard);
    }

    void clear() override { QGuiApplication::clipboard()->clear(QClipboard::Clipboard); }

    bool heldByThisProcess() const override {
        OwnRead guard;
        // For contents another client holds, Qt asks the X server who owns
        // them and hands out a stand-in of its own (QXcbMime) instead of
        // the object this process set; ownsClipboard() can still say yes
        // after another client took the clipboard.
        const QMimeData* contents = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        return contents != nullptr && !contents->inherits("QXcbMime") &&
               !contents->inherits("QInternalMimeData") && !contents->formats().isEmpty();
    }

    qint64 servedRequestCount() const override { return *m_servedCount; }

private:
    qint64 m_changeCount = 0;
    std::shared_ptr<qint64> m_servedCount = std::make_shared<qint64>(0);
};

} // namespace

std::shared_ptr<Pasteboard> makeQtPasteboard() {
    return std::make_shared<QtPasteboard>();
}
