#!/usr/bin/env python3
"""Prints the top-level windows of the display as they are mapped and
destroyed, one line each with the window's id in decimal, as xdotool
gives it ("map 4194312", "destroy 4194306"), flushed at once, until it is
stopped. It prints "watching" once it listens.
Usage: map-watch.py"""
import ctypes
import sys

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
DESTROY_NOTIFY, MAP_NOTIFY = 17, 19


class Notify(ctypes.Structure):
    # The head shared by XMapEvent and XDestroyWindowEvent: the parent
    # ("event") and then the window the event is about.
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong)]


class Event(ctypes.Union):
    _fields_ = [("notify", Notify), ("pad", ctypes.c_long * 24)]


d = x.XOpenDisplay(None)
if not d:
    sys.exit("map-watch: no display")
x.XSelectInput(d, x.XDefaultRootWindow(d), SUBSTRUCTURE_NOTIFY_MASK)
x.XSync(d, 0)
print("watching", flush=True)
e = Event()
while True:
    x.XNextEvent(d, ctypes.byref(e))
    kind = {MAP_NOTIFY: "map", DESTROY_NOTIFY: "destroy"}.get(e.notify.type)
    if kind:
        print("%s %d" % (kind, e.notify.window), flush=True)
