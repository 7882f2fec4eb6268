// Received pictures are read within limits: the header decides, and nothing over the limits is decoded.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "Messages/Backend/render/InboundImage.h"

namespace {
QByteArray encoded(int w, int h, const char* format) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBig(QByteArray& bytes, int at, quint32 value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// A PNG whose header claims a size, with the pixels of a 1 x 1 picture behind it.
QByteArray claimedPng(quint32 w, quint32 h) {
    auto bytes = encoded(1, 1, "PNG");
    putBig(bytes, 16, w);
    putBig(bytes, 20, h);
    putBig(bytes, 29, crc32(bytes.mid(12, 17)));   // the header chunk's type and data
    return bytes;
}
}  // namespace

TEST(InboundImage, InfoReadsTheHeaderOnly) {
    EXPECT_EQ(InboundImage::info(encoded(30, 20, "PNG")), (InboundImage::Info{30, 20, "png"}));
    EXPECT_EQ(InboundImage::info(encoded(30, 20, "JPEG"))->type, "jpeg");
    EXPECT_FALSE(InboundImage::info(QByteArray()));
    EXPECT_FALSE(InboundImage::info(QByteArray("not a picture at all")));
    EXPECT_EQ(InboundImage::info(claimedPng(20'000, 10)), (InboundImage::Info{20'000, 10, "png"}));
}

TEST(InboundImage, DecodeRefusesWhatIsOverTheLimitsAndNeverEnlarges) {
    struct Case {
        QByteArray bytes;
        int maxSide;
        std::optional<QSize> size;
    };
    for (const auto& c : std::vector<Case>{
             {encoded(800, 600, "PNG"), 480, QSize(480, 360)},
             {encoded(600, 800, "JPEG"), 480, QSize(360, 480)},
             {encoded(100, 50, "PNG"), 480, QSize(100, 50)},
             {encoded(100, 50, "PNG"), 0, QSize(1, 1)},
             {claimedPng(16'385, 1), 480, std::nullopt},
             {claimedPng(10'000, 6'401), 480, std::nullopt},   // 64,010,000 pixels
             {QByteArray("\x89PNG"), 480, std::nullopt}}) {
        const auto image = InboundImage::decode(c.bytes, c.maxSide);
        EXPECT_EQ(image.has_value(), c.size.has_value()) << c.maxSide;
        if (image && c.size) {
            EXPECT_EQ(image->size(), *c.size);
        }
    }
}
