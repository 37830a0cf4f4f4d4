// SPDX-License-Identifier: GPL-3.0-or-later
// Menu item pictures, drawn here as text grids so the program needs no image files.
#pragma once
#include <QImage>
#include <QPixmap>

enum class MenuPicture {
    FloppyDisk,
    ExitWalker,
    AddQuestion,
    Calculator,
    AcademicCap,
    Pages,
    YinYang,
    Stopwatch, // the game, with its timer
};

// The picture as drawn: 16 × 16, every pixel one of the 16 standard colours, opaque.
QImage menuPictureGrid(MenuPicture picture);
// The picture for the menu: the colour of its lower left pixel is transparent.
QPixmap menuPicture(MenuPicture picture);
