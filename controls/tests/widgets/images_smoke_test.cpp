// The library's embedded images are reachable from a program linked with its objects.
#include <gtest/gtest.h>

#include <QImage>

#include "controls/tests/qt_test_support.h"

TEST(Resources, ComponentFaceIsEmbedded) {
    App();
    QImage face(":/Varnel/QuendrilLG.bmp");
    ASSERT_FALSE(face.isNull());
    EXPECT_EQ(face.size(), QSize(46, 34));
}
