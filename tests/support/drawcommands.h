// SPDX-License-Identifier: GPL-3.0-or-later
// The window's draw commands by the number of questions each draws.
#pragma once

#include "app/Unit1.h"

#include <QAction>

// The menu item that draws `count` questions; none for a count no command draws.
inline QAction *drawCommand(TForm1 &form, int count)
{
    switch (count) {
    case 1:
        return form.N7;
    case 5:
        return form.N51;
    case 10:
        return form.N101;
    case 20:
        return form.N201;
    case 40:
        return form.N401;
    default:
        return nullptr;
    }
}
