/*
 * Picks the palette entry closest to a colour by squared RGB distance, skipping the transparent
 * slot. The strict < keeps the lower index on a tie. For example, (192, 0, 0) is 3969 from red and
 * 4096 from maroon, so it gives 9.
 */
#include "controls/images/generator/Palette.h"

namespace VarnelImages {

uint8_t NearestPaletteIndex(QRgb rgb) {
    uint8_t best = 0;
    int bestDistance = INT32_MAX;
    for (uint8_t i = 0; i < kPalette.size(); ++i) {
        if (i == kTransparentIndex) continue;
        const int dr = qRed(rgb) - qRed(kPalette[i]);
        const int dg = qGreen(rgb) - qGreen(kPalette[i]);
        const int db = qBlue(rgb) - qBlue(kPalette[i]);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace VarnelImages
