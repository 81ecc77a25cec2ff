package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.events.IOErrorEvent;

    // Every Event constant against the camel-case rule; the stop flags
    // apart; formatToString's failure on a missing name; re-dispatch sends
    // a clone of the nearest class that copies itself.
    public class EventConstantCases {
        static const NAMES: Array = [
            "ACTIVATE", "ADDED", "ADDED_TO_STAGE", "CANCEL", "CHANGE", "CLEAR", "CLOSE", "COMPLETE", "CONNECT",
            "COPY", "CUT", "DEACTIVATE", "ENTER_FRAME", "FRAME_CONSTRUCTED", "EXIT_FRAME", "FRAME_LABEL", "ID3",
            "INIT", "MOUSE_LEAVE", "OPEN", "PASTE", "REMOVED", "REMOVED_FROM_STAGE", "RENDER", "RESIZE", "SCROLL",
            "TEXT_INTERACTION_MODE_CHANGE", "SELECT", "SELECT_ALL", "SOUND_COMPLETE", "TAB_CHILDREN_CHANGE",
            "TAB_ENABLED_CHANGE", "TAB_INDEX_CHANGE", "UNLOAD", "FULLSCREEN", "CONTEXT3D_CREATE", "TEXTURE_READY",
            "VIDEO_FRAME", "SUSPEND", "CHANNEL_MESSAGE", "CHANNEL_STATE", "WORKER_STATE", "CLOSING", "EXITING",
            "DISPLAYING", "PREPARING", "NETWORK_CHANGE", "USER_IDLE", "USER_PRESENT", "STANDARD_OUTPUT_CLOSE",
            "STANDARD_ERROR_CLOSE", "STANDARD_INPUT_CLOSE", "HTML_BOUNDS_CHANGE", "HTML_RENDER",
            "HTML_DOM_INITIALIZE", "LOCATION_CHANGE"];

        static function camel(name: String): String {
            var words: Array = name.toLowerCase().split("_");
            var out: String = words[0];
            for (var i: int = 1; i < words.length; i++)
                out += String(words[i]).charAt(0).toUpperCase() + String(words[i]).substring(1);
            return out;
        }

        public static function main(): void {
            var checked: int = 0;
            var unlike: Array = [];
            for each (var name: String in NAMES) {
                var value: * = Event[name];
                if (!(value is String)) trace("not a String:", name);
                if (value != camel(name)) unlike.push(name + "=" + value);
                checked++;
            }
            trace(checked, "constants; not by the rule:", unlike.join(" "));

            var e: Event = new Event("s", true, true);
            var d: EventDispatcher = new EventDispatcher();
            var log: Array = [];
            d.addEventListener("s", function (ev: Event): void { ev.stopImmediatePropagation(); log.push("a"); });
            d.addEventListener("s", function (ev: Event): void { log.push("b"); });
            trace("immediate:", d.dispatchEvent(new Event("s")), log.join(","));
            var p: Event = new Event("p");
            p.stopPropagation();
            p.preventDefault();
            trace("flags apart:", p.isDefaultPrevented());

            try {
                e.formatToString("E", "type", "nothing");
                trace("no error");
            } catch (err: ReferenceError) {
                trace("missing name:", err.errorID);
            }
            trace(e.formatToString(null, "type"), e.formatToString("", "bubbles"));

            // From inside a listener and after the dispatch: a clone goes
            // out; the passed event keeps its target.
            var outer: EventDispatcher = new EventDispatcher();
            var inner: EventDispatcher = new EventDispatcher();
            var seen: Array = [];
            outer.addEventListener("r", function (ev: Event): void {
                seen.push(ev);
                trace("inner dispatch:", inner.dispatchEvent(ev), seen[1] !== ev, ev.target == outer,
                      seen[1].target == inner);
            });
            inner.addEventListener("r", function (ev: Event): void { seen.push(ev); ev.preventDefault(); });
            var r: Event = new Event("r", false, true);
            outer.dispatchEvent(r);
            var io: Quiet = new Quiet("r");
            inner.dispatchEvent(io);
            inner.dispatchEvent(io);
            trace("re-dispatched subclass:", seen[2] === io, seen[3] is Quiet, seen[3] is IOErrorEvent,
                  IOErrorEvent(seen[3]).text, io.target == inner);
        }
    }
}

import vantel.events.IOErrorEvent;

class Quiet extends IOErrorEvent {
    public function Quiet(type: String) {
        super(type, false, false, "q", 1);
    }
}
