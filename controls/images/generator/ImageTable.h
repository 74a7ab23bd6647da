// The library's 58 embedded images: name, size, whether the widgets make purple transparent in
// it, and the SVG layers (under controls/images/src/) it is drawn from, bottom layer first.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <vector>

namespace VarnelImages {

enum class LayerEffect {
    None,
    // A disabled button's symbol: dark pixels become grey and all others silver, so a filled
    // symbol turns into its grey outline on the silver face of a disabled button.
    Disabled,
};

struct Layer {
    QString svg;      // path below src/
    QPoint at{0, 0};  // top-left corner of the layer in the image
    LayerEffect effect = LayerEffect::None;
};

struct ImageSpec {
    QString name;  // file and resource name, case as written
    QSize size;
    bool transparent;
    std::vector<Layer> layers;
};

const std::vector<ImageSpec>& ImageTable();

}  // namespace VarnelImages
