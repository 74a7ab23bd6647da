// Turns one entry of the image table into its 16-colour image: paints the SVG layers without
// antialiasing, maps every pixel to the nearest palette colour (no dithering), uncovered pixels
// to purple in the transparent images, and for "Tank.bmp" lays the tank's interior in white.
#pragma once

#include <QDir>
#include <QImage>
#include <QString>

#include "controls/images/generator/ImageTable.h"

namespace VarnelImages {

inline const QString kTankImage = QStringLiteral("Tank.bmp");

struct BuiltImage {
    QImage indexed;  // Format_Indexed8 with the standard palette; null on failure
    QString error;   // what is wrong with the sources, when `indexed` is null
};

// Fails when a layer's SVG is missing, unreadable or does not fit in the image, when a pixel of an
// opaque image is left uncovered, when the art paints the transparent colour itself, and when
// "Tank.bmp" has white outside its interior.
BuiltImage BuildImage(const ImageSpec& spec, const QDir& sources);

}  // namespace VarnelImages
