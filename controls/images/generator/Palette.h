// The standard 16-colour palette every embedded image is drawn in, in the order the images'
// colour tables list it. Purple (128, 0, 128) is the colour the widgets make transparent, so the
// art never uses it as a colour.
#pragma once

#include <QRgb>
#include <array>
#include <cstdint>

namespace VarnelImages {

inline constexpr std::array<QRgb, 16> kPalette = {
    qRgb(0, 0, 0),        // black
    qRgb(128, 0, 0),      // maroon
    qRgb(0, 128, 0),      // green
    qRgb(128, 128, 0),    // olive
    qRgb(0, 0, 128),      // navy
    qRgb(128, 0, 128),    // purple: transparent
    qRgb(0, 128, 128),    // teal
    qRgb(192, 192, 192),  // silver
    qRgb(128, 128, 128),  // grey
    qRgb(255, 0, 0),      // red
    qRgb(0, 255, 0),      // lime
    qRgb(255, 255, 0),    // yellow
    qRgb(0, 0, 255),      // blue
    qRgb(255, 0, 255),    // fuchsia
    qRgb(0, 255, 255),    // aqua
    qRgb(255, 255, 255),  // white
};

inline constexpr uint8_t kTransparentIndex = 5;
inline constexpr uint8_t kWhiteIndex = 15;

// The palette colour nearest to `rgb` (squared distance in RGB, the lower index on a tie),
// never the transparent colour.
uint8_t NearestPaletteIndex(QRgb rgb);

}  // namespace VarnelImages
