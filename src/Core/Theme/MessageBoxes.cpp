#include "Core/Theme/MessageBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

// The frame's window icon, minimize, maximize and close buttons, with the
// margins around them (openbox, xfwm, KWin and Mutter all fit in this).
constexpr int titleBarControls = 4 * 28 + 40;
// Window managers draw titles in a font of their own, usually bold and
// sometimes larger than the application's.
constexpr double titleFontAllowance = 1.2;

} // namespace

namespace MessageBoxes {

void fitTitle(QMessageBox* box) {
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (grid == nullptr || box->windowTitle().isEmpty()) {
        return;
    }
    QFont font = QApplication::font(box);
    font.setBold(true);
    const int title = QFontMetrics(font).horizontalAdvance(box->windowTitle());
    const int width = int(title * titleFontAllowance) + titleBarControls;
    // The box fixes its size from its layout's minimum at every showing,
    // so the width goes into the layout as a spacer across all columns.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace MessageBoxes
