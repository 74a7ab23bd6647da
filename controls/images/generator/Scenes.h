// For review only: the images put together the way the widgets draw them (pump faces in several
// states, tanks, the popups with their buttons), with sample texts in the widgets' fonts.
#pragma once

#include <QFont>
#include <QImage>
#include <vector>

namespace VarnelImages {

// Liberation Sans, the face that answers "Arial" on our platform, loaded from its files.
QFont SheetFont(int pixelSize, bool bold = false);

// `images[i]` is the built image of ImageTable()[i].
QImage Scenes(const std::vector<QImage>& images);

}  // namespace VarnelImages
