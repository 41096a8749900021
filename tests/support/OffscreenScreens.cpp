#include "support/OffscreenScreens.h"

#include <QFile>
#include <QTemporaryDir>

void configureOffscreenScreens(const QByteArray& screens) {
    // Read when the platform plugin loads; kept for the life of the process.
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("screens.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qFatal("cannot write the offscreen screen configuration");
    }
    file.write("{\"screens\": " + screens + "}");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
}

void configureTwoOffscreenScreens() {
    configureOffscreenScreens(R"([
        {"name": "A", "x": 0, "y": 0, "width": 1000, "height": 900,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "B", "x": 1000, "y": 100, "width": 800, "height": 600,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}])");
}
