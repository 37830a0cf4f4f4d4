// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/windowmanagerhints.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace {

// The Motif window manager hints, as window managers read _MOTIF_WM_HINTS.
enum : std::uint32_t {
    MotifHasFunctions = 1u << 0,
    MotifHasDecorations = 1u << 1,
    MotifFunctionMove = 1u << 2,
    MotifDecorationBorder = 1u << 1,
    MotifDecorationTitle = 1u << 3,
};

xcb_atom_t atomNamed(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A window manager that follows the desktop conventions names itself on the root window.
bool windowManagerRuns(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry)
        return false;
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, root, atomNamed(connection, "_NET_SUPPORTING_WM_CHECK"),
                         XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    const bool named = reply && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return named;
}

class TitleBarOnly : public QObject
{
public:
    explicit TitleBarOnly(QDialog *dialog) : QObject(dialog) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = static_cast<QDialog *>(watched);
        // Some window managers (openbox) keep their minimize button whatever the hints say. A
        // modal dialog minimized there leaves a window that takes no input and nothing to
        // click to get the question back, so the dialog comes back at once.
        if (event->type() == QEvent::WindowStateChange && dialog->isMinimized()) {
            QTimer::singleShot(0, dialog, [dialog] {
                dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
                dialog->activateWindow();
            });
            return false;
        }
        if (event->type() != QEvent::Show || event->spontaneous())
            return false;
        // The offscreen platform answers as X11 too, without a connection.
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        if (QGuiApplication::platformName() != QStringLiteral("xcb") || !connection)
            return false;
        const auto window = xcb_window_t(dialog->winId());

        // Qt states the buttons only by leaving out their functions, which some window
        // managers ignore; the decorations say it too.
        const std::uint32_t hints[5] = {MotifHasFunctions | MotifHasDecorations, MotifFunctionMove,
                                        MotifDecorationBorder | MotifDecorationTitle, 0, 0};
        const xcb_atom_t motif = atomNamed(connection, "_MOTIF_WM_HINTS");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, motif, motif, 32, 5, hints);
        xcb_flush(connection);

        // Qt centres a dialog by guessing the frame the window manager will draw, and misses
        // by the height of a title bar; a window manager centres it over the window it belongs
        // to, frame included. Handing over the show event keeps Qt from placing it.
        return windowManagerRuns(connection, window);
    }
};

} // namespace

void askForTitleBarOnly(QDialog *dialog)
{
    dialog->installEventFilter(new TitleBarOnly(dialog));
}
