#include "support/ImageFixtures.h"

#include <QBuffer>
#include <QtEndian>

#include <array>

namespace {

quint32 crc32(const char* data, qsizetype length) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            entries[n] = c;
        }
        return entries;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < length; ++i) {
        c = table[(c ^ quint8(data[i])) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

} // namespace

QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray pngClaimingSize(QSize size) {
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::white);
    QByteArray bytes = pngBytes(pixel);
    // The signature (8 bytes), then IHDR: length (4), type (4), width (4),
    // height (4), five more bytes, and the CRC over type and data.
    constexpr int widthAt = 16;
    constexpr int typeAt = 12;
    constexpr int crcAt = 29;
    qToBigEndian<quint32>(quint32(size.width()), bytes.data() + widthAt);
    qToBigEndian<quint32>(quint32(size.height()), bytes.data() + widthAt + 4);
    qToBigEndian<quint32>(crc32(bytes.constData() + typeAt, crcAt - typeAt), bytes.data() + crcAt);
    return bytes;
}
