# SPDX-License-Identifier: GPL-3.0-or-later
"""Presses and releases keys through the X server's XTEST extension, exactly
as named: xdotool presses Left Ctrl along with Right Ctrl (it adds the key
of the Control modifier to any key that carries it), which would be a
squeeze of both paddles here.

    xtest_keys.py STEP...   with STEP one of down:KEYSYM, up:KEYSYM, sleep:SECONDS

The display is $DISPLAY. libX11 and libXtst come with Xvfb and xdotool.
"""
import ctypes
import sys
import time


def main(steps):
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    for step in steps:
        action, _, value = step.partition(":")
        if action == "sleep":
            time.sleep(float(value))
            continue
        keycode = x11.XKeysymToKeycode(display, x11.XStringToKeysym(value.encode()))
        if action not in ("down", "up") or keycode == 0:
            sys.exit("bad step: " + step)
        xtst.XTestFakeKeyEvent(display, keycode, 1 if action == "down" else 0, 0)
        x11.XFlush(display)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main(sys.argv[1:])
