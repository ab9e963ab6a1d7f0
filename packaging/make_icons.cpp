// Writes the program's icon as PNG pictures for the icon theme: OUTPUT-FOLDER/<n>x<n>/lumikadr.png
// for each size, painted by the same code as the window icon.
// Usage: lumikadr-make-icons OUTPUT-FOLDER
#include <QDir>
#include <QString>

#include <cstdio>

#include "packaging/app_icon.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (const int size : { 48, 128, 256 }) {
        const QString dir = QStringLiteral("%1/%2x%2").arg(folder).arg(size);
        if (!QDir().mkpath(dir)
            || !paintLumikadrIcon(size).save(dir + QStringLiteral("/lumikadr.png"))) {
            std::fprintf(stderr, "cannot write the %d px icon into %s\n", size, argv[1]);
            return 1;
        }
    }
    return 0;
}
