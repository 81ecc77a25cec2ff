package vantel.events {
    // What every object that sends events offers; EventDispatcher is the
    // implementation the player knows.
    public interface IEventDispatcher {
        function addEventListener(type: String, listener: Function, useCapture: Boolean = false, priority: int = 0, useWeakReference: Boolean = false): void;
        function removeEventListener(type: String, listener: Function, useCapture: Boolean = false): void;
        function dispatchEvent(event: Event): Boolean;
        function hasEventListener(type: String): Boolean;
        function willTrigger(type: String): Boolean;
    }

    // ---- Event declaration: written by gen-event-classes.py
    // The base of every event: its type, its two flags, and, while and after
    // it is dispatched, its phase, targets and stop flags. The state lives in
    // the native part (EventObject); the player's dispatch writes it.
    [native(cls="EventClass", instance="EventObject", gc="exact", methods="auto")]
    public class Event {
        public static const ACTIVATE: String = "activate";
        public static const ADDED: String = "added";
        public static const ADDED_TO_STAGE: String = "addedToStage";
        public static const CANCEL: String = "cancel";
        public static const CHANGE: String = "change";
        public static const CLEAR: String = "clear";
        public static const CLOSE: String = "close";
        public static const COMPLETE: String = "complete";
        public static const CONNECT: String = "connect";
        public static const COPY: String = "copy";
        public static const CUT: String = "cut";
        public static const DEACTIVATE: String = "deactivate";
        public static const ENTER_FRAME: String = "enterFrame";
        public static const FRAME_CONSTRUCTED: String = "frameConstructed";
        public static const EXIT_FRAME: String = "exitFrame";
        public static const FRAME_LABEL: String = "frameLabel";
        public static const ID3: String = "id3";
        public static const INIT: String = "init";
        public static const MOUSE_LEAVE: String = "mouseLeave";
        public static const OPEN: String = "open";
        public static const PASTE: String = "paste";
        public static const REMOVED: String = "removed";
        public static const REMOVED_FROM_STAGE: String = "removedFromStage";
        public static const RENDER: String = "render";
        public static const RESIZE: String = "resize";
        public static const SCROLL: String = "scroll";
        public static const TEXT_INTERACTION_MODE_CHANGE: String = "textInteractionModeChange";
        public static const SELECT: String = "select";
        public static const SELECT_ALL: String = "selectAll";
        public static const SOUND_COMPLETE: String = "soundComplete";
        public static const TAB_CHILDREN_CHANGE: String = "tabChildrenChange";
        public static const TAB_ENABLED_CHANGE: String = "tabEnabledChange";
        public static const TAB_INDEX_CHANGE: String = "tabIndexChange";
        public static const UNLOAD: String = "unload";
        public static const FULLSCREEN: String = "fullScreen";
        [API("667")]
        public static const CONTEXT3D_CREATE: String = "context3DCreate";
        [API("667")]
        public static const TEXTURE_READY: String = "textureReady";
        [API("682")]
        public static const VIDEO_FRAME: String = "videoFrame";
        [API("681")]
        public static const SUSPEND: String = "suspend";
        [API("682")]
        public static const CHANNEL_MESSAGE: String = "channelMessage";
        [API("682")]
        public static const CHANNEL_STATE: String = "channelState";
        [API("682")]
        public static const WORKER_STATE: String = "workerState";
        public static const CLOSING: String = "closing";
        public static const EXITING: String = "exiting";
        public static const DISPLAYING: String = "displaying";
        [API("671")]
        public static const PREPARING: String = "preparing";
        public static const NETWORK_CHANGE: String = "networkChange";
        public static const USER_IDLE: String = "userIdle";
        public static const USER_PRESENT: String = "userPresent";
        [API("668")]
        public static const STANDARD_OUTPUT_CLOSE: String = "standardOutputClose";
        [API("668")]
        public static const STANDARD_ERROR_CLOSE: String = "standardErrorClose";
        [API("668")]
        public static const STANDARD_INPUT_CLOSE: String = "standardInputClose";
        public static const HTML_BOUNDS_CHANGE: String = "htmlBoundsChange";
        public static const HTML_RENDER: String = "htmlRender";
        public static const HTML_DOM_INITIALIZE: String = "htmlDOMInitialize";
        public static const LOCATION_CHANGE: String = "locationChange";

        public function Event(type: String, bubbles: Boolean = false, cancelable: Boolean = false) {
            ctor(type, bubbles, cancelable);
        }
    // ---- End of Event declaration

        // "[className name=value ...]": String values quoted, others as the
        // + operator converts them.
        public function formatToString(className: String, ...propertyNames): String {
            var out: String = "[" + className;
            for (var i: uint = 0; i < propertyNames.length; i++) {
                var name: String = String(propertyNames[i]);
                var value: * = this[name];
                if (value is String)
                    out += " " + name + "=\"" + value + "\"";
                else
                    out += " " + name + "=" + value;
            }
            return out + "]";
        }

        private native function ctor(type: String, bubbles: Boolean, cancelable: Boolean): void;

        // A plain Event of the same type and flags, whatever the receiver's
        // class: subclasses with a payload override clone.
        // ---- Event members: written by gen-event-classes.py
        public function clone(): Event {
            return new Event(type, bubbles, cancelable);
        }

        public function toString(): String {
            return formatToString("Event", "type", "bubbles", "cancelable", "eventPhase");
        }
        // ---- End of Event members

        public native function get type(): String;
        public native function get bubbles(): Boolean;
        public native function get cancelable(): Boolean;
        public native function get target(): Object;
        public native function get currentTarget(): Object;
        public native function get eventPhase(): uint;
        public native function stopPropagation(): void;
        public native function stopImmediatePropagation(): void;
        public native function preventDefault(): void;
        public native function isDefaultPrevented(): Boolean;
    }

    // The phases an event passes through while it is dispatched.
    public final class EventPhase {
        public static const CAPTURING_PHASE: uint = 1;
        public static const AT_TARGET: uint = 2;
        public static const BUBBLING_PHASE: uint = 3;

        public function EventPhase() {
        }
    }
}
