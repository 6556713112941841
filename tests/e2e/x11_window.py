#!/usr/bin/env python3
"""Does to an X11 window what a window manager would: `close` sends a
WM_PROTOCOLS client message carrying WM_DELETE_WINDOW, `resize W H` asks
for a new size; `type TEXT` gives the window the input focus and types the
text (lower-case letters, digits and / . - _ only) followed by Return, as a
user's keyboard would. Usage: x11_window.py WINDOW_ID close|resize W H|type
TEXT (DISPLAY from the environment)."""
import ctypes
import ctypes.util
import sys


class ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


KEYSYM_NAMES = {"/": "slash", ".": "period", "-": "minus", "_": "underscore"}


def type_text(x, dpy, window, text):
    import time
    xt = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    x.XStringToKeysym.restype = ctypes.c_ulong
    x.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x.XKeysymToKeycode.restype = ctypes.c_ubyte
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x.XRaiseWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xt.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    x.XRaiseWindow(dpy, window)
    x.XSetInputFocus(dpy, window, 2, 0)  # RevertToParent, CurrentTime
    x.XFlush(dpy)
    time.sleep(0.3)

    def press(name, shift=False):
        code = x.XKeysymToKeycode(dpy, x.XStringToKeysym(name.encode()))
        shift_code = x.XKeysymToKeycode(dpy, x.XStringToKeysym(b"Shift_L"))
        if shift:
            xt.XTestFakeKeyEvent(dpy, shift_code, 1, 0)
        xt.XTestFakeKeyEvent(dpy, code, 1, 0)
        xt.XTestFakeKeyEvent(dpy, code, 0, 0)
        if shift:
            xt.XTestFakeKeyEvent(dpy, shift_code, 0, 0)
        x.XFlush(dpy)
        time.sleep(0.02)

    # Select what the field holds, so that the typed text replaces it.
    ctrl = x.XKeysymToKeycode(dpy, x.XStringToKeysym(b"Control_L"))
    xt.XTestFakeKeyEvent(dpy, ctrl, 1, 0)
    press("a")
    xt.XTestFakeKeyEvent(dpy, ctrl, 0, 0)
    for c in text:
        press(KEYSYM_NAMES.get(c, c), shift=c == "_")
    time.sleep(0.3)
    press("Return")


def main():
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
    dpy = x.XOpenDisplay(None)
    if not dpy:
        sys.exit("cannot open the display")
    window = int(sys.argv[1], 0)
    if sys.argv[2] == "type":
        type_text(x, dpy, window, sys.argv[3])
        x.XCloseDisplay(dpy)
        return
    if sys.argv[2] == "resize":
        x.XResizeWindow(dpy, window, int(sys.argv[3]), int(sys.argv[4]))
        x.XFlush(dpy)
        x.XCloseDisplay(dpy)
        return
    ev = Event()
    ev.client.type = 33  # ClientMessage
    ev.client.window = window
    ev.client.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    ev.client.format = 32
    ev.client.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    ev.client.data[1] = 0  # CurrentTime
    if not x.XSendEvent(dpy, window, 0, 0, ctypes.byref(ev)):
        sys.exit("XSendEvent failed")
    x.XFlush(dpy)
    x.XCloseDisplay(dpy)


main()
