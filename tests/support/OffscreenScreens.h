#pragma once

#include <QByteArray>

// Gives the offscreen platform a set of screens: call in main() before the
// application object is built. screens: the JSON array of the offscreen
// plugin's configuration ({"name", "x", "y", "width", "height",
// "logicalDpi", "logicalBaseDpi", "dpr"} each).
void configureOffscreenScreens(const QByteArray& screens);

// Two screens: "A" (the primary, 1000 by 900 at the origin, ratio 1) and
// "B" (800 by 600 at 1000, 100, ratio 2).
void configureTwoOffscreenScreens();
