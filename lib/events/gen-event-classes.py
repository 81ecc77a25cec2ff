#!/usr/bin/env python3
"""Writes the regular parts of the event classes from one table.

Each class of the table has, in its family source, two parts written here:
its declaration (metadata, the class line, constants, fields, constructor)
and its members (accessors, clone, toString). Each part stands between a
pair of marker lines; everything outside the markers (irregular members,
natives, the closing brace) is written by hand. The script also writes the
constructor signatures that the player's typed event builders include
(player/core/EventConstructors.def), so the positional order the player
passes cannot drift from the script constructors.

Run with --write to rewrite the parts and the .def, or with no argument to
check that the sources hold what this script writes (exit status 1 when
they do not).
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent
DEF_PATH = ROOT.parent.parent / "player" / "core" / "EventConstructors.def"
TOOL = "gen-event-classes.py"


class P:
    """A constructor parameter: its script type, its default (QL3 source
    text, None: required) and where the constructor puts it: "super" (an
    argument of the base constructor), a field name, "set" (through the
    class's own setter), "var" (a public variable of that name) or "post"
    (by the class's post statements)."""

    def __init__(self, name, type, default=None, store="super"):
        self.name, self.type, self.default, self.store = name, type, default, store


class Prop:
    """An accessor over a field: "r" a getter, "rw" a getter and a setter."""

    def __init__(self, name, type, field, access="r", api=None, setter_result="void", meta=()):
        self.name, self.type, self.field, self.access = name, type, field, access
        self.api, self.setter_result, self.meta = api, setter_result, list(meta)


def common(type_default=None, bubbles="false", cancelable="false"):
    return [P("type", "String", type_default), P("bubbles", "Boolean", bubbles),
            P("cancelable", "Boolean", cancelable)]


BASE3 = ["type", "bubbles", "cancelable"]
PHASE4 = BASE3 + ["eventPhase"]

EVENT_CONSTANTS = [
    "ACTIVATE", "ADDED", "ADDED_TO_STAGE", "CANCEL", "CHANGE", "CLEAR", "CLOSE", "COMPLETE", "CONNECT", "COPY",
    "CUT", "DEACTIVATE", "ENTER_FRAME", "FRAME_CONSTRUCTED", "EXIT_FRAME", "FRAME_LABEL", "ID3", "INIT",
    "MOUSE_LEAVE", "OPEN", "PASTE", "REMOVED", "REMOVED_FROM_STAGE", "RENDER", "RESIZE", "SCROLL",
    "TEXT_INTERACTION_MODE_CHANGE", "SELECT", "SELECT_ALL", "SOUND_COMPLETE", "TAB_CHILDREN_CHANGE",
    "TAB_ENABLED_CHANGE", "TAB_INDEX_CHANGE", "UNLOAD", "FULLSCREEN", "CONTEXT3D_CREATE", "TEXTURE_READY",
    "VIDEO_FRAME", "SUSPEND", "CHANNEL_MESSAGE", "CHANNEL_STATE", "WORKER_STATE", "CLOSING", "EXITING",
    "DISPLAYING", "PREPARING", "NETWORK_CHANGE", "USER_IDLE", "USER_PRESENT", "STANDARD_OUTPUT_CLOSE",
    "STANDARD_ERROR_CLOSE", "STANDARD_INPUT_CLOSE", "HTML_BOUNDS_CHANGE", "HTML_RENDER", "HTML_DOM_INITIALIZE",
    "LOCATION_CHANGE",
]
EVENT_CONSTANT_EXCEPTIONS = {"FULLSCREEN": "fullScreen", "CONTEXT3D_CREATE": "context3DCreate",
                             "HTML_DOM_INITIALIZE": "htmlDOMInitialize"}
EVENT_CONSTANT_API = {"CONTEXT3D_CREATE": 667, "TEXTURE_READY": 667, "STANDARD_OUTPUT_CLOSE": 668,
                      "STANDARD_ERROR_CLOSE": 668, "STANDARD_INPUT_CLOSE": 668, "PREPARING": 671,
                      "SUSPEND": 681, "VIDEO_FRAME": 682, "CHANNEL_MESSAGE": 682, "CHANNEL_STATE": 682,
                      "WORKER_STATE": 682}


def camel(name):
    """ENTER_FRAME -> enterFrame: words joined, each after the first
    capitalised."""
    words = name.lower().split("_")
    return words[0] + "".join(w[:1].upper() + w[1:] for w in words[1:])


def event_constant(name):
    return (name, EVENT_CONSTANT_EXCEPTIONS.get(name, camel(name)), EVENT_CONSTANT_API.get(name), [])


def consts(*names, api=None, meta=()):
    return [(n, camel(n), api, list(meta)) for n in names]


GEO_FIELDS = ["latitude", "longitude", "altitude", "horizontalAccuracy", "verticalAccuracy", "speed", "heading",
              "timestamp"]

DRAG_KEYS = ["controlKey", "altKey", "shiftKey", "commandKey"]
SCREEN_KEYS = ["ctrlKey", "altKey", "shiftKey", "buttonDown", "commandKey", "controlKey"]
RENDER_STATUSES = ["unavailable", "software", "accelerated"]
SQL_EVENT_TYPES = ["ANALYZE", "ATTACH", "BEGIN", "CANCEL", "COMPACT", "CLOSE", "COMMIT", "DEANALYZE", "DETACH",
                   "OPEN", "REENCRYPT", "ROLLBACK", "RESULT", "RELEASE_SAVEPOINT", "ROLLBACK_TO_SAVEPOINT", "SCHEMA",
                   "SET_SAVEPOINT"]

INSPECTABLE = ['Inspectable(environment="none")']


class C:
    """One class of the table. consts: (NAME, value, API or None, extra
    metadata lines); fields: (name, type[, access]) variables, private
    unless access says otherwise, then
    public_vars (name, type[, metadata lines]), then public_consts
    (instance constants the player writes after construction; nothing
    in script assigns them); params: the constructor's parameters; pre: statements
    before the base constructor; base_call: the base constructor call (None:
    super with the parameters stored "super"); post: statements after the
    stores; clone: the arguments of the copy's constructor (None: clone is
    inherited), clone_after: statements on the copy; printed: (class name,
    property names) of toString (None: inherited); event: whether the
    player builds it (a row of the .def); untyped_consts: constants declared
    without a type."""

    def __init__(self, name, base, source, doc, params, consts=(), fields=(), public_vars=(), props=(),
                 public_consts=(),
                 native=None, api=None, meta=(), pre=(), base_call=None, post=(), clone=None, clone_after=(),
                 printed=None, event=True, package="vantel.events", final=False, override=True,
                 untyped_consts=False):
        self.name, self.base, self.source, self.doc = name, base, source, doc
        self.params, self.consts, self.fields, self.public_vars = list(params), list(consts), list(fields), list(
            public_vars)
        self.public_consts = list(public_consts)
        self.props, self.native, self.api, self.meta = list(props), native, api, list(meta)
        self.pre, self.base_call, self.post = list(pre), base_call, list(post)
        self.clone, self.clone_after, self.printed = clone, list(clone_after), printed
        self.event, self.package, self.final, self.override = event, package, final, override
        self.untyped_consts = untyped_consts


CLASSES = [
    # ---- The base of every event
    C("Event", None, "Event.ql",
      ["The base of every event: its type, its two flags, and, while and after",
       "it is dispatched, its phase, targets and stop flags. The state lives in",
       "the native part (EventObject); the player's dispatch writes it."],
      common(), consts=[event_constant(n) for n in EVENT_CONSTANTS],
      native=("EventClass", "EventObject"), base_call="ctor(type, bubbles, cancelable)",
      clone=BASE3, printed=("Event", PHASE4), override=False),

    # ---- Text, data and error events
    C("TextEvent", "Event", "text.ql",
      ["Text a user typed or the target of an activated link; the player may",
       "attach the key record that produced the text (TextEventObject)."],
      common() + [P("text", "String", '""', "m_text")],
      consts=consts("LINK", "TEXT_INPUT"), fields=[("m_text", "String")],
      props=[Prop("text", "String", "m_text", "rw")], native=("TextEventClass", "TextEventObject"),
      clone=BASE3 + ["m_text"], clone_after=["copy.copyNativeData(this);"],
      printed=("TextEvent", PHASE4 + ["text"])),
    C("DataEvent", "TextEvent", "text.ql",
      ["A block of text data that arrived; its data is TextEvent's text."],
      common() + [P("data", "String", '""')],
      consts=consts("DATA", "UPLOAD_COMPLETE_DATA"),
      clone=BASE3 + ["data"], printed=("DataEvent", PHASE4 + ["data"])),
    C("ErrorEvent", "TextEvent", "text.ql",
      ["An asynchronous failure: its message text and error number."],
      common() + [P("text", "String", '""'), P("errorID", "int", "0", "m_errorID")],
      consts=consts("ERROR"), fields=[("m_errorID", "int")],
      props=[Prop("errorID", "int", "m_errorID", "r", api=661)],
      clone=BASE3 + ["text", "m_errorID"], printed=("ErrorEvent", PHASE4 + ["text", "errorID"])),
    C("IOErrorEvent", "ErrorEvent", "text.ql",
      ["A failed input or output operation."],
      common() + [P("text", "String", '""'), P("errorID", "int", "0")],
      consts=consts("IO_ERROR") + consts("NETWORK_ERROR", "DISK_ERROR", "VERIFY_ERROR", meta=INSPECTABLE) +
      [("STANDARD_INPUT_IO_ERROR", "standardInputIoError", 668, INSPECTABLE),
       ("STANDARD_OUTPUT_IO_ERROR", "standardOutputIoError", 668, INSPECTABLE),
       ("STANDARD_ERROR_IO_ERROR", "standardErrorIoError", 668, INSPECTABLE)],
      clone=BASE3 + ["text", "errorID"], printed=("IOErrorEvent", PHASE4 + ["text", "errorID"])),
    C("SecurityErrorEvent", "ErrorEvent", "text.ql",
      ["An operation the security sandbox refused."],
      common() + [P("text", "String", '""'), P("errorID", "int", "0")],
      consts=consts("SECURITY_ERROR"),
      clone=BASE3 + ["text", "errorID"], printed=("SecurityErrorEvent", PHASE4 + ["text", "errorID"])),
    C("IMEEvent", "TextEvent", "text.ql",
      ["An input-method composition starts (the player reads the client a",
       "listener stored) or produced text. imeClient is typed Object until the",
       "text fields' input-method client interface exists."],
      common() + [P("text", "String", '""'), P("imeClient", "Object", "null", "m_imeClient")],
      consts=[("IME_COMPOSITION", "imeComposition", None, []),
              ("IME_START_COMPOSITION", "imeStartComposition", 667, [])],
      fields=[("m_imeClient", "Object")],
      props=[Prop("imeClient", "Object", "m_imeClient", "rw", api=667)],
      clone=BASE3 + ["text", "imeClient"], printed=("IMEEvent", PHASE4 + ["text", "imeClient"])),
    C("AsyncErrorEvent", "ErrorEvent", "text.ql",
      ["An error thrown where no caller could catch it; its number is the",
       "error's own."],
      common() + [P("text", "String", '""'), P("error", "Error", "null", "var")],
      consts=consts("ASYNC_ERROR"), public_vars=[("error", "Error")],
      pre=["this.error = error;"],
      base_call="super(type, bubbles, cancelable, text, error != null ? error.errorID : 0)",
      clone=BASE3 + ["text", "error"], printed=("AsyncErrorEvent", PHASE4 + ["text", "error", "errorID"])),
    C("SQLErrorEvent", "ErrorEvent", "text.ql",
      ["A failed operation of a database connection, with its SQLError; the",
       "text and number are the error's."],
      common() + [P("error", "SQLError", "null", "_error")],
      consts=consts("ERROR"), fields=[("_error", "SQLError")], api=661,
      props=[Prop("error", "SQLError", "_error", "r")],
      base_call="super(type, bubbles, cancelable, messageOf(error), error != null ? error.errorID : 0)",
      clone=BASE3 + ["error"], printed=("SQLErrorEvent", BASE3 + ["error"])),
    C("UncaughtErrorEvent", "ErrorEvent", "text.ql",
      ["An error no script code caught, or an error event no listener took."],
      common('"uncaughtError"', "true", "true") + [P("error", "*", "null", "_error")],
      consts=consts("UNCAUGHT_ERROR"), fields=[("_error", "*")], api=667,
      props=[Prop("error", "*", "_error", "r")],
      clone=BASE3 + ["_error"], printed=("UncaughtErrorEvent", PHASE4)),
    C("HTMLUncaughtScriptExceptionEvent", "Event", "text.ql",
      ["An exception of script code inside an HTML page, with the page's stack",
       "trace; the trace is copied on its first read."],
      [P("exceptionValue", "*", None, "var")],
      consts=[("UNCAUGHT_SCRIPT_EXCEPTION", "uncaughtScriptException", None, [])],
      fields=[("m_stackTraceToCopy", "Array"), ("m_stackTrace", "Array")], public_vars=[("exceptionValue", "*")],
      api=661, base_call="super(UNCAUGHT_SCRIPT_EXCEPTION, false, true)", post=["takeStackTrace(exceptionValue);"],
      clone=["exceptionValue"], untyped_consts=True),
    C("UncaughtErrorEvents", "EventDispatcher", "text.ql",
      ["Where listeners for the uncaught errors of a content file register."],
      [], api=667, base_call="super()", event=False),

    # ---- Network events
    C("HTTPStatusEvent", "Event", "network.ql",
      ["The HTTP status of a URL load, with the final URL, the response headers",
       "and whether the request was redirected."],
      common() + [P("status", "int", "0", "m_status"), P("redirected", "Boolean", "false", "m_redirected")],
      consts=consts("HTTP_STATUS") + consts("HTTP_RESPONSE_STATUS", api=661),
      fields=[("m_status", "int"), ("m_responseHeaders", "Array"), ("m_responseUrl", "String"),
              ("m_redirected", "Boolean")],
      post=["m_responseHeaders = new Array();"],
      props=[Prop("status", "int", "m_status"), Prop("responseURL", "String", "m_responseUrl", "rw", 661),
             Prop("responseHeaders", "Array", "m_responseHeaders", "rw", 661),
             Prop("redirected", "Boolean", "m_redirected", "rw", 690)],
      clone=BASE3 + ["status", "redirected"],
      clone_after=["copy.responseURL = responseURL;", "copy.responseHeaders = responseHeaders;"],
      printed=("HTTPStatusEvent", PHASE4 + ["status", "redirected", "responseURL"])),
    C("NetStatusEvent", "Event", "network.ql",
      ["A status record (code, level, details) of a connection, stream, shared",
       "object or group."],
      common() + [P("info", "Object", "null", "m_info")],
      consts=consts("NET_STATUS"), fields=[("m_info", "Object")],
      props=[Prop("info", "Object", "m_info", "rw")],
      clone=BASE3 + ["m_info"], printed=("NetStatusEvent", PHASE4 + ["info"])),
    C("NetDataEvent", "Event", "network.ql",
      ["A data message of a media stream with its time stamp."],
      common() + [P("timestamp", "Number", "0", "m_timestamp"), P("info", "Object", "null", "m_info")],
      consts=consts("MEDIA_TYPE_DATA"), fields=[("m_info", "Object"), ("m_timestamp", "Number")], api=672,
      props=[Prop("timestamp", "Number", "m_timestamp"), Prop("info", "Object", "m_info")],
      clone=BASE3 + ["timestamp", "info"], printed=("NetDataEvent", PHASE4 + ["timestamp"])),
    C("NetMonitorEvent", "Event", "network.ql",
      ["A media stream that has just been created."],
      common() + [P("netStream", "NetStream", "null", "m_netStream")],
      consts=consts("NET_STREAM_CREATE"), fields=[("m_netStream", "NetStream")], api=672,
      props=[Prop("netStream", "NetStream", "m_netStream")],
      clone=BASE3 + ["netStream"], printed=("NetMonitorEvent", PHASE4 + ["netStream"])),
    C("NetFilterEvent", "Event", "network.ql",
      ["A header and a data byte array; it prints under its older name."],
      common() + [P("header", "ByteArray", "null", "var"), P("data", "ByteArray", "null", "var")],
      public_vars=[("header", "ByteArray"), ("data", "ByteArray")], meta=["ExcludeClass"],
      clone=BASE3 + ["header", "data"], printed=("NetTransformEvent", PHASE4 + ["header", "data"])),
    C("DatagramSocketDataEvent", "Event", "network.ql",
      ["A received datagram with its source and destination addresses and ports."],
      common() + [P("srcAddress", "String", '""', "set"), P("srcPort", "int", "0", "set"),
                  P("dstAddress", "String", '""', "set"), P("dstPort", "int", "0", "set"),
                  P("data", "ByteArray", "null", "set")],
      consts=consts("DATA"), api=668,
      fields=[("_srcAddress", "String"), ("_srcPort", "int"), ("_dstAddress", "String"), ("_dstPort", "int"),
              ("_data", "ByteArray")],
      pre=['_srcAddress = "";', '_dstAddress = "";'],
      props=[Prop("srcAddress", "String", "_srcAddress", "rw"), Prop("srcPort", "int", "_srcPort", "rw"),
             Prop("dstAddress", "String", "_dstAddress", "rw"), Prop("dstPort", "int", "_dstPort", "rw"),
             Prop("data", "ByteArray", "_data", "rw")],
      clone=BASE3 + ["srcAddress", "srcPort", "dstAddress", "dstPort", "data"],
      printed=("DatagramSocketDataEvent", BASE3 + ["srcAddress", "srcPort", "dstAddress", "dstPort", "data"])),
    C("ServerSocketConnectEvent", "Event", "network.ql",
      ["A connection a server socket accepted."],
      common() + [P("socket", "Socket", "null", "set")],
      consts=consts("CONNECT"), fields=[("_socket", "Socket")], api=668,
      props=[Prop("socket", "Socket", "_socket", "rw")],
      clone=BASE3 + ["socket"], printed=("ServerSocketConnectEvent", BASE3 + ["socket"])),
    C("DNSResolverEvent", "Event", "network.ql",
      ["The answer of a DNS lookup for a host."],
      common() + [P("host", "String", '""', "set"), P("resourceRecords", "Array", "null", "set")],
      consts=consts("LOOKUP"), fields=[("_host", "String"), ("_resourceRecords", "Array")], api=668,
      pre=['_host = "";'],
      props=[Prop("host", "String", "_host", "rw"), Prop("resourceRecords", "Array", "_resourceRecords", "rw")],
      clone=BASE3 + ["host", "resourceRecords"], printed=("DNSResolverEvent", BASE3 + ["host", "resourceRecords"])),

    # ---- Progress, media and timer events
    C("ProgressEvent", "Event", "progress.ql",
      ["How far a load has come: the bytes loaded and the total, both stored",
       "as they are given."],
      common() + [P("bytesLoaded", "Number", "0", "m_bytesLoaded"), P("bytesTotal", "Number", "0", "m_bytesTotal")],
      consts=consts("PROGRESS", "SOCKET_DATA") +
      consts("STANDARD_OUTPUT_DATA", "STANDARD_ERROR_DATA", "STANDARD_INPUT_PROGRESS", api=668),
      fields=[("m_bytesLoaded", "Number"), ("m_bytesTotal", "Number")],
      props=[Prop("bytesLoaded", "Number", "m_bytesLoaded", "rw"), Prop("bytesTotal", "Number", "m_bytesTotal", "rw")],
      clone=BASE3 + ["m_bytesLoaded", "m_bytesTotal"], printed=("ProgressEvent", PHASE4 + ["bytesLoaded", "bytesTotal"])),
    C("SampleDataEvent", "Event", "media.ql",
      ["A request of generated sound: the position, in sample frames, the",
       "listener computes from and the array it writes its floats into."],
      common() + [P("theposition", "Number", "0", "m_position"), P("thedata", "ByteArray", "null", "m_data")],
      consts=consts("SAMPLE_DATA"), fields=[("m_position", "Number"), ("m_data", "ByteArray")],
      props=[Prop("position", "Number", "m_position", "rw", setter_result="*"),
             Prop("data", "ByteArray", "m_data", "rw", setter_result="*")],
      clone=BASE3 + ["position", "data"], printed=("SampleDataEvent", PHASE4 + ["position", "data"])),
    C("TimerEvent", "Event", "timer.ql",
      ['A tick ("timer") or the completion ("timerComplete") of a Timer.'],
      common(), consts=consts("TIMER", "TIMER_COMPLETE"), native=("TimerEventClass", "TimerEventObject"),
      clone=BASE3, printed=("TimerEvent", PHASE4)),

    # ---- Focus events
    C("FocusEvent", "Event", "FocusEvent.ql",
      ["A change of the keyboard focus: an object gained or lost it, or the",
       "keyboard or the mouse is about to move it (cancelable), with the",
       "object on the other side of the change. relatedObject is typed",
       "Object, as MouseEvent's is."],
      common(bubbles="true") + [P("relatedObject", "Object", "null", "m_relatedObject"),
                                P("shiftKey", "Boolean", "false", "m_shiftKey"),
                                P("keyCode", "uint", "0", "m_keyCode"),
                                P("direction", "String", '"none"', "m_direction")],
      consts=consts("FOCUS_IN", "FOCUS_OUT", "KEY_FOCUS_CHANGE", "MOUSE_FOCUS_CHANGE"),
      fields=[("m_relatedObject", "Object"), ("m_shiftKey", "Boolean"), ("m_keyCode", "uint"),
              ("m_isRelatedObjectInaccessible", "Boolean"), ("m_direction", "String")],
      props=[Prop("relatedObject", "Object", "m_relatedObject", "rw"),
             Prop("shiftKey", "Boolean", "m_shiftKey", "rw"), Prop("keyCode", "uint", "m_keyCode", "rw"),
             Prop("isRelatedObjectInaccessible", "Boolean", "m_isRelatedObjectInaccessible", "rw"),
             Prop("direction", "String", "m_direction", "rw")],
      clone=BASE3 + ["m_relatedObject", "m_shiftKey", "m_keyCode", "m_direction"],
      printed=("FocusEvent", PHASE4 + ["relatedObject", "shiftKey", "keyCode", "direction"])),
    C("SoftKeyboardEvent", "Event", "FocusEvent.ql",
      ["The on-screen keyboard is about to appear, has appeared or has gone,",
       "with the object concerned and what triggered it. Every parameter is",
       "required. relatedObject is typed Object, as FocusEvent's is."],
      [P("type", "String"), P("bubbles", "Boolean"), P("cancelable", "Boolean"),
       P("relatedObject", "Object", None, "set"), P("triggerType", "String", None, "m_triggerType")],
      consts=consts("SOFT_KEYBOARD_ACTIVATE", "SOFT_KEYBOARD_DEACTIVATE", "SOFT_KEYBOARD_ACTIVATING"), api=670,
      fields=[("m_relatedObject", "Object"), ("m_triggerType", "String")],
      props=[Prop("triggerType", "String", "m_triggerType"),
             Prop("relatedObject", "Object", "m_relatedObject", "rw")],
      clone=BASE3 + ["m_relatedObject", "m_triggerType"],
      printed=("SoftKeyboardEvent", BASE3 + ["relatedObject", "triggerType"])),
    C("SoftKeyboardTrigger", None, "FocusEvent.ql",
      ["What made the on-screen keyboard appear or go."],
      [], consts=consts("CONTENT_TRIGGERED", "USER_TRIGGERED"), api=670, base_call="super()", event=False,
      override=False),

    # ---- Sensor, orientation, throttle and device events
    C("AccelerometerEvent", "Event", "timer.ql",
      ["One accelerometer sample: its time stamp (getTimer's clock) and the",
       "acceleration along the three axes, as the source delivered them."],
      common() + [P("timestamp", "Number", "0", "m_timestamp"), P("accelerationX", "Number", "0", "m_accelerationX"),
                  P("accelerationY", "Number", "0", "m_accelerationY"),
                  P("accelerationZ", "Number", "0", "m_accelerationZ")],
      consts=consts("UPDATE"), api=667,
      fields=[("m_accelerationX", "Number"), ("m_accelerationY", "Number"), ("m_accelerationZ", "Number"),
              ("m_timestamp", "Number")],
      props=[Prop("timestamp", "Number", "m_timestamp", "rw"),
             Prop("accelerationX", "Number", "m_accelerationX", "rw"),
             Prop("accelerationY", "Number", "m_accelerationY", "rw"),
             Prop("accelerationZ", "Number", "m_accelerationZ", "rw")],
      clone=BASE3 + ["m_timestamp", "m_accelerationX", "m_accelerationY", "m_accelerationZ"],
      printed=("AccelerometerEvent", BASE3 + ["timestamp", "accelerationX", "accelerationY", "accelerationZ"])),
    C("GeolocationEvent", "Event", "timer.ql",
      ["One location fix: position, accuracies, speed, heading and its time",
       "stamp, as the source delivered them."],
      common() + [P(n, "Number", "0", "m_" + n) for n in GEO_FIELDS],
      consts=consts("UPDATE"), api=668, fields=[("m_" + n, "Number") for n in GEO_FIELDS],
      props=[Prop(n, "Number", "m_" + n, "rw") for n in GEO_FIELDS],
      clone=BASE3 + ["m_" + n for n in GEO_FIELDS], printed=("GeolocationEvent", BASE3 + GEO_FIELDS)),
    C("StageOrientationEvent", "Event", "timer.ql",
      ["The stage's orientation is about to change (cancelable) or has",
       "changed, with the orientation names before and after."],
      common() + [P("beforeOrientation", "String", "null", "m_beforeOrientation"),
                  P("afterOrientation", "String", "null", "m_afterOrientation")],
      consts=consts("ORIENTATION_CHANGING", "ORIENTATION_CHANGE"), meta=['Version("nimbra2.0")'],
      fields=[("m_beforeOrientation", "String"), ("m_afterOrientation", "String")],
      props=[Prop("beforeOrientation", "String", "m_beforeOrientation"),
             Prop("afterOrientation", "String", "m_afterOrientation")],
      clone=BASE3 + ["m_beforeOrientation", "m_afterOrientation"],
      printed=("StageOrientationEvent", BASE3 + ["beforeOrientation", "afterOrientation"])),
    C("ThrottleEvent", "Event", "timer.ql",
      ["The player's frame pacing changed (throttled, paused, resumed; the",
       "names are ThrottleType's) with the new target frame rate."],
      common() + [P("state", "String", "null", "m_state"), P("targetFrameRate", "Number", "0", "m_targetFrameRate")],
      consts=consts("THROTTLE"), api=676, native=("ThrottleEventClass", "ThrottleEventObject"),
      fields=[("m_targetFrameRate", "Number"), ("m_state", "String")],
      props=[Prop("state", "String", "m_state"), Prop("targetFrameRate", "Number", "m_targetFrameRate")],
      clone=BASE3 + ["m_state", "m_targetFrameRate"], printed=("ThrottleEvent", PHASE4 + ["state", "targetFrameRate"])),
    C("ThrottleType", None, "timer.ql",
      ["The states a ThrottleEvent carries."],
      [], consts=consts("THROTTLE", "PAUSE", "RESUME"), api=676, base_call="super()", event=False, final=True,
      override=False),
    C("GameInputEvent", "Event", "timer.ql",
      ["A game input device was added, removed or became unusable."],
      common() + [P("device", "GameInputDevice", "null", "_device")],
      consts=consts("DEVICE_ADDED", "DEVICE_REMOVED", "DEVICE_UNUSABLE"), api=688, final=True,
      fields=[("_device", "GameInputDevice")], props=[Prop("device", "GameInputDevice", "_device")]),
    C("RemoteNotificationEvent", "Event", "timer.ql",
      ["A remote notification's payload, or the notification service's",
       "device token."],
      common() + [P("data", "Object", "null", "m_data"), P("tokenId", "String", "null", "m_tokenId")],
      consts=consts("NOTIFICATION", "TOKEN"), api=683, final=True,
      fields=[("m_data", "Object"), ("m_tokenId", "String")],
      props=[Prop("data", "Object", "m_data"), Prop("tokenId", "String", "m_tokenId")]),

    # ---- Menu, drag, screen-mouse and full-screen events
    C("ContextMenuEvent", "Event", "interaction.ql",
      ["A context menu is about to open or one of its items was chosen, with",
       "the interactive object under the pointer and the menu's owner."],
      common() + [P("mouseTarget", "InteractiveObject", "null", "m_mouseTarget"),
                  P("contextMenuOwner", "InteractiveObject", "null", "m_contextMenuOwner")],
      consts=consts("MENU_ITEM_SELECT", "MENU_SELECT"),
      fields=[("m_mouseTarget", "InteractiveObject"), ("m_contextMenuOwner", "InteractiveObject"),
              ("m_isMouseTargetInaccessible", "Boolean")],
      props=[Prop("mouseTarget", "InteractiveObject", "m_mouseTarget", "rw"),
             Prop("contextMenuOwner", "InteractiveObject", "m_contextMenuOwner", "rw"),
             Prop("isMouseTargetInaccessible", "Boolean", "m_isMouseTargetInaccessible", "rw", 662,
                  meta=['Version("10")'])],
      clone=BASE3 + ["m_mouseTarget", "m_contextMenuOwner"],
      printed=("ContextMenuEvent", PHASE4 + ["mouseTarget", "contextMenuOwner"])),
    C("NativeDragEvent", "MouseEvent", "interaction.ql",
      ["A step of a drag-and-drop gesture, with the dragged data, the allowed",
       "actions and the chosen one; the button is down except on the drop and",
       "the completion."],
      common(cancelable="true") + [P("localX", "Number", "undefined"), P("localY", "Number", "undefined"),
                                   P("relatedObject", "InteractiveObject", "null"),
                                   P("clipboard", "Clipboard", "null", "post"),
                                   P("allowedActions", "NativeDragOptions", "null", "post"),
                                   P("dropAction", "String", "null", "post")] +
      [P(n, "Boolean", "false", "post") for n in DRAG_KEYS],
      consts=consts("NATIVE_DRAG_ENTER", "NATIVE_DRAG_OVER", "NATIVE_DRAG_DROP", "NATIVE_DRAG_EXIT",
                    "NATIVE_DRAG_START", "NATIVE_DRAG_UPDATE", "NATIVE_DRAG_COMPLETE"),
      public_vars=[("clipboard", "Clipboard"), ("allowedActions", "NativeDragOptions"), ("dropAction", "String")],
      post=["buttonDown = type != NATIVE_DRAG_DROP && type != NATIVE_DRAG_COMPLETE;",
            "this.clipboard = clipboard;", "this.allowedActions = allowedActions;", "this.dropAction = dropAction;"] +
      [f"this.{n} = {n};" for n in DRAG_KEYS],
      clone=BASE3 + ["localX", "localY", "relatedObject", "clipboard", "allowedActions", "dropAction"] + DRAG_KEYS,
      printed=("NativeDragEvent", BASE3 + ["localX", "localY", "stageX", "stageY", "relatedObject", "clipboard",
                                           "allowedActions", "dropAction"] + DRAG_KEYS)),
    C("ScreenMouseEvent", "MouseEvent", "interaction.ql",
      ["A mouse button event in screen coordinates, for objects that are not",
       "on the display list."],
      common() + [P("screenX", "Number", "undefined", "m_screenX"), P("screenY", "Number", "undefined", "m_screenY")] +
      [P(n, "Boolean", "false") for n in SCREEN_KEYS],
      consts=consts("CLICK", "MOUSE_DOWN", "MOUSE_UP", "RIGHT_CLICK", "RIGHT_MOUSE_DOWN", "RIGHT_MOUSE_UP"),
      api=661, fields=[("m_screenX", "Number"), ("m_screenY", "Number")],
      base_call="super(type, bubbles, cancelable, 0, 0, null, ctrlKey, altKey, shiftKey, buttonDown, 0, commandKey, "
                "controlKey, 0)",
      props=[Prop("screenX", "Number", "m_screenX"), Prop("screenY", "Number", "m_screenY")],
      clone=BASE3 + ["screenX", "screenY"] + SCREEN_KEYS,
      printed=("ScreenMouseEvent", BASE3 + ["screenX", "screenY"] + SCREEN_KEYS)),

    # ---- Media events (FullScreenEvent is an ActivityEvent)
    C("ActivityEvent", "Event", "media.ql",
      ["A camera or microphone started or stopped detecting activity."],
      common() + [P("activating", "Boolean", "false", "m_activating")],
      consts=consts("ACTIVITY"), fields=[("m_activating", "Boolean")],
      props=[Prop("activating", "Boolean", "m_activating", "rw")],
      clone=BASE3 + ["activating"], printed=("ActivityEvent", PHASE4 + ["activating"])),
    C("FullScreenEvent", "ActivityEvent", "interaction.ql",
      ["The stage entered or left the full-screen state, or the user accepted",
       "full-screen keyboard input; activating stays false."],
      common() + [P("fullScreen", "Boolean", "false", "m_fullScreen"),
                  P("interactive", "Boolean", "false", "m_interactive")],
      consts=consts("FULL_SCREEN", "FULL_SCREEN_INTERACTIVE_ACCEPTED"),
      fields=[("m_fullScreen", "Boolean"), ("m_interactive", "Boolean")],
      base_call="super(type, bubbles, cancelable)",
      props=[Prop("fullScreen", "Boolean", "m_fullScreen"), Prop("interactive", "Boolean", "m_interactive", api=680)],
      clone=BASE3 + ["fullScreen", "interactive"], printed=("FullScreenEvent", PHASE4 + ["fullScreen", "interactive"])),
    C("MediaEvent", "Event", "media.ql",
      ["The camera roll or the camera's interface selected or produced a",
       "picture, handed over as a MediaPromise."],
      common() + [P("data", "MediaPromise", "null", "m_data")],
      consts=consts("COMPLETE", "SELECT"), api=669, fields=[("m_data", "MediaPromise")],
      props=[Prop("data", "MediaPromise", "m_data")],
      clone=BASE3 + ["m_data"], printed=("MediaEvent", BASE3 + ["data"])),
    C("ShaderEvent", "Event", "media.ql",
      ["A shader job finished, with the bitmap, byte array or number vector",
       "that received its result."],
      common() + [P("bitmapData", "BitmapData", "null", "m_bitmapData"),
                  P("array", "ByteArray", "null", "m_byteArray"),
                  P("vector", "Vector.<Number>", "null", "m_vector")],
      consts=consts("COMPLETE"), api=662,
      fields=[("m_bitmapData", "BitmapData"), ("m_byteArray", "ByteArray"), ("m_vector", "Vector.<Number>")],
      props=[Prop("bitmapData", "BitmapData", "m_bitmapData", "rw", setter_result="*"),
             Prop("byteArray", "ByteArray", "m_byteArray", "rw", setter_result="*"),
             Prop("vector", "Vector.<Number>", "m_vector", "rw", setter_result="*")],
      clone=BASE3 + ["bitmapData", "byteArray", "vector"],
      printed=("ShaderEvent", PHASE4 + ["bitmapData", "byteArray", "vector"])),
    C("DivorEviviEvent", "Event", "media.ql",
      ["The render state of a stage video changed, with its status and colour",
       "space; the player writes codecInfo after construction."],
      common() + [P("status", "String", "null", "m_status"), P("colorSpace", "String", "null", "m_colorSpace")],
      consts=[("RENDER_STATE", "renderState", None, [])] +
      [(f"RENDER_STATUS_{n.upper()}", n, None,
        [f'Deprecated(since="Vantel Player 10.2, Nimbra 3", replacement="vantel.media.VideoStatus.{n.upper()}")'])
       for n in RENDER_STATUSES],
      api=667, fields=[("m_status", "String"), ("m_colorSpace", "String")], public_consts=[("codecInfo", "String")],
      props=[Prop("status", "String", "m_status"), Prop("colorSpace", "String", "m_colorSpace")]),
    C("DivorEviviAvailabilityEvent", "Event", "media.ql",
      ["Stage video became available or unavailable; the player writes the",
       "reason after construction."],
      common() + [P("availability", "String", "null", "m_availability")],
      consts=[("STAGE_VIDEO_AVAILABILITY", "divorEviviAvailability", None, [])], api=670,
      fields=[("m_availability", "String")], public_consts=[("reason", "String")],
      props=[Prop("availability", "String", "m_availability")]),
    C("VideoEvent", "Event", "media.ql",
      ["The render state of a video object changed; the player writes",
       "codecInfo after construction."],
      common() + [P("status", "String", "null", "m_status")],
      consts=[("RENDER_STATE", "renderState", None, [])] +
      [(f"RENDER_STATUS_{n.upper()}", n, None, []) for n in RENDER_STATUSES],
      api=670, fields=[("m_status", "String")], public_consts=[("codecInfo", "String")],
      props=[Prop("status", "String", "m_status")]),

    # ---- Progress, status and data-store events (ProgressEvent above)
    C("OutputProgressEvent", "Event", "progress.ql",
      ["How far an asynchronous write has come: the bytes still pending and",
       "the total, stored as they are given."],
      common() + [P("bytesPending", "Number", "0", "m_bytesPending"), P("bytesTotal", "Number", "0", "m_bytesTotal")],
      consts=consts("OUTPUT_PROGRESS"), api=661, fields=[("m_bytesPending", "Number"), ("m_bytesTotal", "Number")],
      props=[Prop("bytesPending", "Number", "m_bytesPending", "rw"), Prop("bytesTotal", "Number", "m_bytesTotal", "rw")],
      clone=BASE3 + ["m_bytesPending", "m_bytesTotal"],
      printed=("OutputProgressEvent", PHASE4 + ["bytesPending", "bytesTotal"])),
    C("StatusEvent", "Event", "progress.ql",
      ["A status with a code and a level, for example of a sensor."],
      common() + [P("code", "String", '""', "m_code"), P("level", "String", '""', "m_level")],
      consts=consts("STATUS"), fields=[("m_code", "String"), ("m_level", "String")],
      props=[Prop("code", "String", "m_code", "rw"), Prop("level", "String", "m_level", "rw")],
      clone=BASE3 + ["m_code", "m_level"], printed=("StatusEvent", PHASE4 + ["code", "level"])),
    C("SyncEvent", "Event", "progress.ql",
      ["The change list of a remote shared object; the list is shared, never",
       "copied."],
      common() + [P("changeList", "Array", "null", "m_changeList")],
      consts=consts("SYNC"), fields=[("m_changeList", "Array")],
      props=[Prop("changeList", "Array", "m_changeList", "rw")],
      clone=BASE3 + ["m_changeList"], printed=("SyncEvent", PHASE4 + ["changeList"])),
    C("SQLEvent", "Event", "progress.ql",
      ["The completion of an operation of an SQL connection or statement;",
       "the SQL classes read its type from the constant of a given name."],
      common(), consts=consts(*SQL_EVENT_TYPES), api=661, clone=BASE3),
    C("SQLUpdateEvent", "Event", "progress.ql",
      ["A row inserted, updated or deleted in a table of an SQL database."],
      common() + [P("table", "String", "null", "_table"), P("rowID", "Number", "0", "_rowID")],
      consts=consts("UPDATE", "INSERT", "DELETE"), api=661, fields=[("_rowID", "Number"), ("_table", "String")],
      props=[Prop("table", "String", "_table"), Prop("rowID", "Number", "_rowID")],
      clone=BASE3 + ["table", "rowID"]),

    # ---- Application, window, process and file events
    C("InvokeEvent", "Event", "application.ql",
      ["The application was invoked, with the working directory, the",
       "arguments and the reason; the runtime queues those that come before",
       "anybody listens."],
      common() + [P("dir", "File", "null", "m_dir"), P("argv", "Array", "null", "m_argv"),
                  P("reason", "String", '"standard"', "m_reason")],
      consts=consts("INVOKE"), api=661,
      fields=[("m_dir", "File"), ("m_argv", "Array"), ("m_reason", "String")],
      props=[Prop("currentDirectory", "File", "m_dir"), Prop("arguments", "Array", "m_argv"),
             Prop("reason", "String", "m_reason", api=664)],
      clone=BASE3 + ["m_dir", "m_argv", "m_reason"]),
    C("BrowserInvokeEvent", "Event", "application.ql",
      ["The application was invoked from a web page, with the arguments, the",
       "page's sandbox type and security domain, whether it came over HTTPS",
       "and whether a user action started it. Every argument is required."],
      [P("type", "String"), P("bubbles", "Boolean"), P("cancelable", "Boolean"),
       P("arguments", "Array", None, "m_arguments"), P("sandboxType", "String", None, "m_sandboxType"),
       P("securityDomain", "String", None, "m_securityDomain"), P("isHTTPS", "Boolean", None, "m_isHTTPS"),
       P("isUserEvent", "Boolean", None, "m_isUserEvent")],
      consts=consts("BROWSER_INVOKE"), api=661,
      fields=[("m_arguments", "Array"), ("m_sandboxType", "String"), ("m_securityDomain", "String"),
              ("m_isHTTPS", "Boolean"), ("m_isUserEvent", "Boolean")],
      props=[Prop("arguments", "Array", "m_arguments"), Prop("sandboxType", "String", "m_sandboxType"),
             Prop("securityDomain", "String", "m_securityDomain"), Prop("isHTTPS", "Boolean", "m_isHTTPS"),
             Prop("isUserEvent", "Boolean", "m_isUserEvent")],
      clone=BASE3 + ["m_arguments", "m_sandboxType", "m_securityDomain", "m_isHTTPS", "m_isUserEvent"]),
    C("LocationChangeEvent", "Event", "application.ql",
      ["The location of a web view is about to change (cancelable) or has",
       "changed."],
      common() + [P("location", "String", "null", "m_location")],
      consts=consts("LOCATION_CHANGE", "LOCATION_CHANGING"), api=669, fields=[("m_location", "String")],
      props=[Prop("location", "String", "m_location", "rw")],
      clone=BASE3 + ["m_location"], printed=("LocationChangeEvent", PHASE4 + ["location"])),
    C("NativeWindowBoundsEvent", "Event", "application.ql",
      ["A window is moving or resizing, or has, with its bounds before and",
       "after (the rectangles are shared, never copied)."],
      common() + [P("beforeBounds", "Rectangle", "null", "m_beforeBounds"),
                  P("afterBounds", "Rectangle", "null", "m_afterBounds")],
      consts=consts("MOVING", "MOVE", "RESIZING", "RESIZE"), api=661,
      fields=[("m_beforeBounds", "Rectangle"), ("m_afterBounds", "Rectangle")],
      props=[Prop("beforeBounds", "Rectangle", "m_beforeBounds"), Prop("afterBounds", "Rectangle", "m_afterBounds")],
      clone=BASE3 + ["m_beforeBounds", "m_afterBounds"],
      printed=("NativeWindowBoundsEvent", BASE3 + ["beforeBounds", "afterBounds"])),
    C("NativeWindowDisplayStateEvent", "Event", "application.ql",
      ["A window's display state is changing or has changed, with the state",
       "before and after; it bubbles by default."],
      common(bubbles="true") + [P("beforeDisplayState", "String", '""', "m_beforeDisplayState"),
                                P("afterDisplayState", "String", '""', "m_afterDisplayState")],
      consts=consts("DISPLAY_STATE_CHANGING", "DISPLAY_STATE_CHANGE"), api=661,
      fields=[("m_beforeDisplayState", "String"), ("m_afterDisplayState", "String")],
      props=[Prop("beforeDisplayState", "String", "m_beforeDisplayState"),
             Prop("afterDisplayState", "String", "m_afterDisplayState")],
      clone=BASE3 + ["m_beforeDisplayState", "m_afterDisplayState"],
      printed=("NativeWindowDisplayStateEvent", BASE3 + ["beforeDisplayState", "afterDisplayState"])),
    C("NativeProcessExitEvent", "Event", "application.ql",
      ["A native process exited; its exit code stays NaN when it reported",
       "none. The constructor stores the code through the setter."],
      common() + [P("exitCode", "Number", "undefined", "set")],
      consts=consts("EXIT"), meta=['Version("nimbra2.0")'], fields=[("_exitCode", "Number")],
      pre=["_exitCode = NaN;"], props=[Prop("exitCode", "Number", "_exitCode", "rw")],
      clone=BASE3 + ["exitCode"], printed=("NativeProcessExitEvent", BASE3 + ["exitCode"])),
    C("FileListEvent", "Event", "application.ql",
      ["The files of a directory listing or of a multiple-file selection."],
      common() + [P("files", "Array", "null", "var")],
      consts=consts("DIRECTORY_LISTING", "SELECT_MULTIPLE"), api=661,
      public_vars=[("files", "Array", ['ArrayElementType("vantel.filesystem.File")'])]),
    C("StorageVolumeChangeEvent", "Event", "application.ql",
      ["A storage volume was mounted or unmounted, with its root directory",
       "and its description."],
      common() + [P("rootDirectory", "File", "null", "_rootDirectory"),
                  P("storageVolume", "StorageVolume", "null", "_volume")],
      consts=consts("STORAGE_VOLUME_MOUNT", "STORAGE_VOLUME_UNMOUNT"), meta=['Version("nimbra2.0")'],
      fields=[("_rootDirectory", "File", "internal"), ("_volume", "StorageVolume", "internal")],
      props=[Prop("rootDirectory", "File", "_rootDirectory"), Prop("storageVolume", "StorageVolume", "_volume")],
      clone=BASE3 + ["_rootDirectory", "_volume"],
      printed=("StorageVolumeChangeEvent", BASE3 + ["rootDirectory", "storageVolume"])),

    # ---- Test automation
    C("StageCaptureEvent", "Event", "automation.ql",
      ["A stage capture has completed, with the URL of the capture and its",
       "checksum. Nothing on this device captures the stage."],
      common() + [P("url", "String", '""', "m_url"), P("checksum", "uint", "0", "m_checksum")],
      consts=consts("CAPTURE"), fields=[("m_url", "String"), ("m_checksum", "uint")],
      props=[Prop("url", "String", "m_url"), Prop("checksum", "uint", "m_checksum")],
      clone=BASE3 + ["m_url", "m_checksum"], printed=("StageCaptureEvent", PHASE4 + ["url", "checksum"]),
      event=False, package="vantel.automation"),
]

# Event classes whose sources are written by hand: the .def takes their
# constructor signatures from the sources themselves.
HAND_WRITTEN = [("MouseEvent", "MouseEvent.ql"), ("KeyboardEvent", "KeyboardEvent.ql"),
                ("TouchEvent", "TouchEvent.ql"), ("GestureEvent", "GestureEvent.ql"),
                ("PressAndTapGestureEvent", "GestureEvent.ql"), ("TransformGestureEvent", "GestureEvent.ql")]

IND = "    "


def api_line(indent, api):
    return f'{indent}[API("{api}")]\n' if api else ""


def quote(value):
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'


def params_text(c):
    parts = []
    for p in c.params:
        text = f"{p.name}: {p.type}"
        if p.default is not None:
            text += f" = {p.default}"
        parts.append(text)
    return ", ".join(parts)


def declaration(c):
    i1, i2, i3 = IND, IND * 2, IND * 3
    out = [f"{i1}// {line}\n" for line in c.doc]
    if c.native:
        out.append(f'{i1}[native(cls="{c.native[0]}", instance="{c.native[1]}", gc="exact", methods="auto")]\n')
    out.extend(f"{i1}[{m}]\n" for m in c.meta)
    out.append(api_line(i1, c.api))
    extends = f" extends {c.base}" if c.base else ""
    final = "final " if c.final else ""
    out.append(f"{i1}public {final}class {c.name}{extends} {{\n")
    for name, value, api, meta in c.consts:
        out.append(api_line(i2, api))
        out.extend(f"{i2}[{m}]\n" for m in meta)
        typed = "" if c.untyped_consts else ": String"
        out.append(f"{i2}public static const {name}{typed} = {quote(value)};\n")
    if c.consts:
        out.append("\n")
    for name, type, *access in c.fields:
        out.append(f"{i2}{access[0] if access else 'private'} var {name}: {type};\n")
    for name, type, *meta in c.public_vars:
        out.extend(f"{i2}[{m}]\n" for m in (meta[0] if meta else ()))
        out.append(f"{i2}public var {name}: {type};\n")
    for name, type in c.public_consts:
        out.append(f"{i2}public const {name}: {type};\n")
    if c.fields or c.public_vars or c.public_consts:
        out.append("\n")
    out.append(f"{i2}public function {c.name}({params_text(c)}) {{\n")
    out.extend(f"{i3}{s}\n" for s in c.pre)
    if c.base_call:
        out.append(f"{i3}{c.base_call};\n")
    else:
        out.append(f"{i3}super({', '.join(p.name for p in c.params if p.store == 'super')});\n")
    for p in c.params:
        if p.store == "set":
            out.append(f"{i3}this.{p.name} = {p.name};\n")
        elif p.store == "var" and not any(s.startswith(f"this.{p.name} =") for s in c.pre):
            out.append(f"{i3}this.{p.name} = {p.name};\n")
        elif p.store not in ("super", "set", "var", "post"):
            out.append(f"{i3}{p.store} = {p.name};\n")
    out.extend(f"{i3}{s}\n" for s in c.post)
    out.append(f"{i2}}}\n")
    return "".join(out)


def members(c):
    i2, i3 = IND * 2, IND * 3
    out = []
    for p in c.props:
        out.append(api_line(i2, p.api))
        out.extend(f"{i2}[{m}]\n" for m in p.meta)
        out.append(f"{i2}public function get {p.name}(): {p.type} {{\n{i3}return {p.field};\n{i2}}}\n")
        if p.access == "rw":
            out.append(api_line(i2, p.api))
            out.extend(f"{i2}[{m}]\n" for m in p.meta)
            out.append(f"{i2}public function set {p.name}(value: {p.type}): {p.setter_result} {{\n"
                       f"{i3}{p.field} = value;\n{i2}}}\n")
    if c.props:
        out.append("\n")
    override = "override " if c.override else ""
    if c.clone is not None:
        args = ", ".join(c.clone)
        out.append(f"{i2}{override}public function clone(): Event {{\n")
        if c.clone_after:
            out.append(f"{i3}var copy: {c.name} = new {c.name}({args});\n")
            out.extend(f"{i3}{s}\n" for s in c.clone_after)
            out.append(f"{i3}return copy;\n")
        else:
            out.append(f"{i3}return new {c.name}({args});\n")
        out.append(f"{i2}}}\n")
    if c.printed is not None:
        name, props = c.printed
        names = ", ".join(quote(p) for p in [name] + props)
        out.append(f"\n{i2}{override}public function toString(): String {{\n"
                   f"{i3}return formatToString({names});\n{i2}}}\n")
    return "".join(out)


def markers(name, part, indent):
    return (f"{indent}// ---- {name} {part}: written by {TOOL}\n",
            f"{indent}// ---- End of {name} {part}\n")


def replace_part(text, path, name, part, indent, body):
    begin, end = markers(name, part, indent)
    start = text.find(begin)
    stop = text.find(end)
    if start < 0 or stop < start:
        raise SystemExit(f"{path}: no markers for the {part} of {name}")
    return text[:start + len(begin)] + body + text[stop:]


# ---- The constructor signatures

KINDS = {"String": "STRING", "Boolean": "BOOLEAN", "int": "INT", "uint": "UINT", "Number": "NUMBER", "*": "ANY"}


def kind_of(type):
    return KINDS.get(type, "OBJECT")


def default_of(kind, default):
    """The default as a C++ initializer, or the empty text for a required
    parameter; an absent String that defaults to "" is EVENT_EMPTY_STRING."""
    if default is None:
        return ""
    if kind == "STRING":
        return "EVENT_EMPTY_STRING" if default == '""' else "EVENT_NULL_STRING" if default == "null" else \
            "EVENT_STRING(" + default + ")"
    if kind in ("OBJECT", "ANY"):
        return "EVENT_NULL" if default in ("null", "undefined") else default
    if kind == "NUMBER" and default == "undefined":
        return "EVENT_NAN"
    return default


def parse_params(source_text, name):
    """The parameters of name's constructor in a hand-written source."""
    m = re.search(r"public function " + name + r"\((.*?)\)\s*\{", source_text, re.S)
    if not m:
        raise SystemExit(f"no constructor of {name}")
    params = []
    for part in re.split(r",\s*", " ".join(m.group(1).split())):
        pm = re.match(r"(\w+)\s*:\s*([\w*]+)(?:\s*=\s*(.+))?$", part.strip())
        if not pm:
            raise SystemExit(f"cannot read the parameter '{part}' of {name}")
        params.append(P(pm.group(1), pm.group(2), pm.group(3)))
    return params


def def_text():
    out = ["// The constructor signatures of the player's event classes, in their",
           f"// declared order. Written by lib/events/{TOOL} from the table the",
           "// classes' sources come from; do not edit.",
           "//   EVENT_CLASS(Id, \"package:Name\", EVENT_PARAM(KIND, name, default)...)",
           "// KIND: STRING, BOOLEAN, INT, UINT, NUMBER, OBJECT (an object or null), ANY",
           "// (any value); default: the parameter's default as a C++ initializer, empty",
           "// for a required parameter.",
           "#ifndef EVENT_CLASS",
           "#error \"define EVENT_CLASS and EVENT_PARAM before including EventConstructors.def\"",
           "#endif", ""]
    rows = [(c.name, c.package, c.params) for c in CLASSES if c.event]
    for name, source in HAND_WRITTEN:
        rows.append((name, "vantel.events", parse_params((ROOT / source).read_text(), name)))
    for name, package, params in rows:
        args = [f"EVENT_PARAM({kind_of(p.type)}, {p.name}, {default_of(kind_of(p.type), p.default)})"
                for p in params]
        out.append(f'EVENT_CLASS({name}, "{package}:{name}",')
        for k, a in enumerate(args):
            out.append(f"            {a}")
        out[-1] += ")"
    out.append("")
    return "\n".join(out)


def main():
    write = "--write" in sys.argv[1:]
    sources = {}
    for c in CLASSES:
        path = ROOT / c.source
        text = sources.get(path) or path.read_text()
        text = replace_part(text, path, c.name, "declaration", IND, declaration(c))
        text = replace_part(text, path, c.name, "members", IND * 2, members(c))
        sources[path] = text
    stale = []
    for path, text in sources.items():
        if path.read_text() != text:
            stale.append(path)
            if write:
                path.write_text(text)
    new_def = def_text()
    if not DEF_PATH.exists() or DEF_PATH.read_text() != new_def:
        stale.append(DEF_PATH)
        if write:
            DEF_PATH.write_text(new_def)
    if stale and not write:
        for path in stale:
            print(f"{path}: differs from {TOOL}; run it with --write")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
