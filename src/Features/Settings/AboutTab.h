#pragma once

#include <QWidget>

class UpdateController;

// The "关于" page: the mascot, the name and version, and the update check
// (enabled only when the build carries an update configuration).
class AboutTab : public QWidget {
    Q_OBJECT

public:
    explicit AboutTab(UpdateController& updates, QWidget* parent = nullptr);
};
