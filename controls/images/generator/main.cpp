// varnel_images: draws the library's embedded images from their SVG sources.
//   usage: varnel_images <sources folder> <output folder> [<contact sheet .png>]
// Writes every image of the table as a 4-bit BMP into the output folder and, when asked, the
// contact sheet. Exits 1 without writing anything when any source is wrong.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "controls/images/generator/Bmp4.h"
#include "controls/images/generator/ContactSheet.h"
#include "controls/images/generator/ImageBuilder.h"

using namespace VarnelImages;

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <sources folder> <output folder> [<contact sheet .png>]\n",
                     argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir sources(QString::fromLocal8Bit(argv[1]));
    const QDir output(QString::fromLocal8Bit(argv[2]));

    std::vector<QImage> images;
    bool ok = true;
    for (const ImageSpec& spec : ImageTable()) {
        BuiltImage built = BuildImage(spec, sources);
        if (built.indexed.isNull()) {
            std::fprintf(stderr, "%s\n", qPrintable(built.error));
            ok = false;
        }
        images.push_back(built.indexed);
    }
    if (!ok) return 1;
    if (!output.exists() && !QDir().mkpath(output.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(output.path()));
        return 1;
    }
    for (size_t i = 0; i < images.size(); ++i) {
        QFile file(output.filePath(ImageTable()[i].name));
        if (!file.open(QIODevice::WriteOnly) || file.write(EncodeBmp4(images[i])) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    if (argc == 4 && !ContactSheet(images).save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
