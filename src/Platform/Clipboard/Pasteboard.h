#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The desktop's clipboard as the exchanges with other applications see it.
// Main thread only.
class Pasteboard : public QObject {
    Q_OBJECT

public:
    struct Entry {
        QString format; // a MIME type (or an X11 target name Qt passes on)
        QByteArray data;
        bool operator==(const Entry&) const = default;
    };

    ~Pasteboard() override;

    // Moves on at every change of the contents, by this process or another.
    virtual qint64 changeCount() const = 0;
    // The formats the holder offers, without the transfer protocol's own
    // bookkeeping targets.
    virtual QStringList formats() const = 0;
    // nullopt when the holder gives no data for the format.
    virtual std::optional<QByteArray> data(const QString& format) const = 0;
    // The plain text, nullopt when the contents have none.
    virtual std::optional<QString> text() const = 0;
    // A null image when the contents hold none.
    virtual QImage image() const = 0;

    // Each write replaces the whole contents and is held by this process.
    virtual void write(const QList<Entry>& entries) = 0;
    virtual void writeText(const QString& text) = 0;
    virtual void clear() = 0;

    // Whether the contents are the ones this process wrote last.
    virtual bool heldByThisProcess() const = 0;
    // How many times another application has fetched data that this
    // process holds (an X11 paste pulls the data when it happens).
    virtual qint64 servedRequestCount() const = 0;

signals:
    void changed();
};

// The system clipboard through Qt (X11 selections under xcb).
std::shared_ptr<Pasteboard> makeQtPasteboard();
