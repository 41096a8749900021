#pragma once

#include "Core/Hotkey/ZeShortcut.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks for. Only Zelto's own options are read; Qt
// takes the rest (-platform, -display, …).
namespace CommandLine {

struct Request {
    enum class Kind {
        // Start Zelto, or reopen the running one.
        launch,
        // `--run NAME`: the running Zelto (started first if none runs) runs
        // what the shortcut runs.
        run,
        // `--help`: print the text and end.
        help,
        // A mistake: print the text on the error output and end, failing.
        invalid,
    };

    Kind kind = Kind::launch;
    std::optional<ZeShortcut> shortcut;
    QString text;
};

// The arguments after the program's name.
Request parse(const QStringList& arguments);

QString helpText();

} // namespace CommandLine
