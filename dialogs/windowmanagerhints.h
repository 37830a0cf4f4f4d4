// SPDX-License-Identifier: GPL-3.0-or-later
// What a fixed-size dialog without a close box tells an X11 window manager, which draws its
// frame: a title bar and a border with no buttons, only moving allowed, and that the window
// manager places it. Nothing changes on other platforms (offscreen, Wayland).
#pragma once

class QDialog;

// Call once, before the dialog is first shown; the hints are set each time it is shown.
void askForTitleBarOnly(QDialog *dialog);
