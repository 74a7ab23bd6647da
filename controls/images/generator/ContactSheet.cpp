/*
 * Builds a review image of all built images. Each image becomes a Cell labelled with the name at
 * the same index of ImageTable() and its size. Flow places the cells in rows across the sheet, and
 * DrawCell paints each cell's label, a 1x copy and a framed 4x copy, with the transparent index
 * shown as a checkerboard. The output of Scenes(images) is drawn below the cells. `images` must
 * follow the table's order and have no more entries than the table.
 */
#include "controls/images/generator/ContactSheet.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "controls/images/generator/Palette.h"
#include "controls/images/generator/Scenes.h"

namespace VarnelImages {
namespace {

constexpr int kSheetWidth = 1800;
constexpr int kMargin = 16;
constexpr int kGap = 8;
constexpr int kNameHeight = 18;
constexpr int kZoom = 4;
const QColor kSheetBackground(236, 236, 228);
const QColor kFrame(90, 90, 90);
// Not palette colours, so a transparent pixel never looks like art.
const QColor kCheckerA(246, 206, 246);
const QColor kCheckerB(255, 240, 255);

// The image at `zoom` times its size, each transparent pixel a checkerboard square.
QImage Zoomed(const QImage& indexed, int zoom) {
    QImage out(indexed.size() * zoom, QImage::Format_RGB32);
    for (int y = 0; y < indexed.height(); ++y) {
        for (int x = 0; x < indexed.width(); ++x) {
            const int index = indexed.pixelIndex(x, y);
            // The checker alternates per source pixel, so each square is one zoomed pixel (zoom x
            // zoom) in size.
            const QRgb c = index == kTransparentIndex ? ((x + y) % 2 ? kCheckerA : kCheckerB).rgb()
                                                      : kPalette[size_t(index)];
            for (int dy = 0; dy < zoom; ++dy)
                for (int dx = 0; dx < zoom; ++dx) out.setPixel(x * zoom + dx, y * zoom + dy, c);
        }
    }
    return out;
}

struct Cell {
    QString name;
    QImage image;
    QString label() const {
        return QString("%1  %2 x %3").arg(name).arg(image.width()).arg(image.height());
    }
    QSize size() const {
        const int labelWidth = QFontMetrics(SheetFont(13)).horizontalAdvance(label());
        // The width is the 1x copy, the gap, the 4x copy and 2 frame pixels, or the label if that
        // is wider; a 16-wide image gives 16 * 5 + 8 + 2 = 90.
        return {std::max(labelWidth, image.width() * (1 + kZoom) + kGap + 2),
                kNameHeight + image.height() * kZoom + 2};
    }
};

// Lays the cells out left to right in rows no wider than the sheet; returns each cell's position
// and the height used.
std::vector<QPoint> Flow(const std::vector<Cell>& cells, int top, int* bottom) {
    std::vector<QPoint> at;
    int x = kMargin, y = top, rowHeight = 0;
    for (const Cell& cell : cells) {
        const QSize s = cell.size();
        // The `x > kMargin` test places the first cell of every row even when it is wider than the
        // sheet. Any other cell that would end past 1800 - 16 = 1784 starts a new row.
        if (x > kMargin && x + s.width() > kSheetWidth - kMargin) {
            x = kMargin;
            // Rows are spaced 2 * kGap = 16 pixels apart, below the tallest cell of the row above.
            y += rowHeight + 2 * kGap;
            rowHeight = 0;
        }
        at.emplace_back(x, y);
        // Cells within a row are spaced 3 * kGap = 24 pixels apart.
        x += s.width() + 3 * kGap;
        rowHeight = std::max(rowHeight, s.height());
    }
    *bottom = y + rowHeight;
    return at;
}

void DrawCell(QPainter& p, const Cell& cell, QPoint at) {
    p.setPen(Qt::black);
    p.drawText(QRect(at.x(), at.y(), cell.size().width(), kNameHeight),
               Qt::AlignLeft | Qt::AlignTop, cell.label());
    const int top = at.y() + kNameHeight;
    // The 1x copy also goes through Zoomed, so its transparent pixels show the checker too.
    p.drawImage(at.x() + 1, top + 1, Zoomed(cell.image, 1));
    const QPoint big(at.x() + cell.image.width() + kGap + 1, top + 1);
    p.drawImage(big, Zoomed(cell.image, kZoom));
    p.setPen(kFrame);
    // A 1-pixel pen draws a rect one pixel larger than given; for a 16 x 16 image, the 65 x 65
    // rect from big - (1, 1) frames pixels big.x - 1 to big.x + 64 and so surrounds the 64 x 64
    // copy.
    p.drawRect(QRect(big - QPoint(1, 1), cell.image.size() * kZoom + QSize(1, 1)));
}

}  // namespace

QImage ContactSheet(const std::vector<QImage>& images) {
    std::vector<Cell> cells;
    // The image at index i is named after ImageTable()[i].
    for (size_t i = 0; i < images.size(); ++i) cells.push_back({ImageTable()[i].name, images[i]});
    int imagesBottom = 0;
    const std::vector<QPoint> at = Flow(cells, kMargin, &imagesBottom);

    const QImage scenes = Scenes(images);
    // The sheet height is the cells' bottom, a 24-pixel gap, the scenes' height and a 16-pixel
    // bottom margin.
    QImage sheet(kSheetWidth, imagesBottom + 3 * kGap + scenes.height() + kMargin,
                 QImage::Format_RGB32);
    sheet.fill(kSheetBackground);
    QPainter p(&sheet);
    p.setFont(SheetFont(13));
    for (size_t i = 0; i < cells.size(); ++i) DrawCell(p, cells[i], at[i]);
    p.drawImage(kMargin, imagesBottom + 3 * kGap, scenes);
    return sheet;
}

}  // namespace VarnelImages
