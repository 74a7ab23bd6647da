// Paints SVG art without antialiasing. The SVG renderer switches antialiasing on for everything
// it draws; flat 16-colour art needs hard edges instead, so it is given a paint device whose
// engine passes every drawing call to an ordinary painter on the target image and ignores the
// render hints.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>

class QSvgRenderer;

namespace VarnelImages {

// Draws `svg` at its own size (its width and height) with its top-left corner at `at` over
// `target` (Format_ARGB32_Premultiplied), with hard edges.
void PaintSvgAliased(QSvgRenderer& svg, QImage& target, QPoint at);

}  // namespace VarnelImages
