// The review sheet docs/images.png: every image at 1x and 4x under its name, transparent pixels
// on a checkerboard, followed by the pump face and the popups put together as the widgets draw
// them.
#pragma once

#include <QImage>
#include <vector>

#include "controls/images/generator/ImageTable.h"

namespace VarnelImages {

// `images[i]` is the built image of ImageTable()[i].
QImage ContactSheet(const std::vector<QImage>& images);

}  // namespace VarnelImages
