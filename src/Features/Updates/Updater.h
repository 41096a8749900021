#pragma once

// The updater behind the update controller: made once, started when it is
// made, asked to check on demand.
class Updater {
public:
    virtual ~Updater() = default;
    // Checks and tells the user what it found; reports nothing back.
    virtual void checkForUpdates() = 0;
};
