#include <gtest/gtest.h>

#include <QBuffer>

#include "support/StoreFixture.h"
#include "Messages/Looks/render/MessageArt.h"

TEST(MessageArt, StoredPictureDecodesAndAnythingElseIsNull) {
    StoreFixture fixture;
    auto store = fixture.make();
    store->load();   // makes the art folder

    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    picture.save(&buffer, "PNG");
    store->putArt("cv_1-2", png.toStdString());
    store->putArt("broken", "not a picture");

    const auto image = MessageArt::image(*store, "cv_1-2");
    EXPECT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(MessageArt::image(*store, "broken").isNull());
    EXPECT_TRUE(MessageArt::image(*store, "missing").isNull());
}
