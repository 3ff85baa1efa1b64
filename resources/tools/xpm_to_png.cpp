// Build tool: turns one of the game's XPM icons into a PNG for the desktop's icon theme.
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

// QImage reads XPM and writes PNG with the handlers built into QtGui, so no application object
// and no display are needed: the tool runs on a headless build machine.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: xpm_to_png INPUT.xpm OUTPUT.png\n", stderr);
        return EXIT_FAILURE;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);

    QImage image;
    if (!image.load(input, "XPM") || image.isNull()) {
        std::fprintf(stderr, "xpm_to_png: cannot read %s as an XPM image\n", argv[1]);
        return EXIT_FAILURE;
    }
    // Keep the transparent background: always write an RGBA PNG, whatever the reader produced.
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (!image.save(output, "PNG")) {
        std::fprintf(stderr, "xpm_to_png: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
