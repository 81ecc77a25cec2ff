package {
    import vantel.events.Event;
    import vantel.events.EventPhase;

    // Event's state before any dispatch, its flags, constants and printed form.
    public class EventCases {
        public static function main(): void {
            var e: Event = new Event("enterFrame");
            trace(e.type, e.bubbles, e.cancelable, e.eventPhase, e.target, e.currentTarget);
            trace(e);
            e.preventDefault();
            trace("not cancelable, prevented:", e.isDefaultPrevented());
            var c: Event = new Event("x", true, true);
            c.preventDefault();
            trace("cancelable, prevented:", c.isDefaultPrevented());
            trace(c.toString());
            trace(c.formatToString("Named"));
            trace(c.formatToString("Named", "type", "eventPhase"));
            var copy: Event = c.clone();
            trace("clone:", copy, copy == c, copy.isDefaultPrevented());
            trace(Event.FULLSCREEN, Event.CONTEXT3D_CREATE, Event.HTML_DOM_INITIALIZE, Event.CLEAR,
                  Event.ADDED_TO_STAGE, Event.ID3, Event.TEXT_INTERACTION_MODE_CHANGE, Event.LOCATION_CHANGE);
            trace(EventPhase.CAPTURING_PHASE, EventPhase.AT_TARGET, EventPhase.BUBBLING_PHASE);
            try {
                new Event(null);
                trace("no error");
            } catch (err: TypeError) {
                trace("null type:", err.errorID);
            }
            var sub: Tagged = new Tagged("t", "");
            trace(sub.formatToString("Tagged", "tag", "missing"));
            trace(sub.clone() is Tagged, sub.clone() is Event);
        }
    }
}

import vantel.events.Event;

class Tagged extends Event {
    public var tag: String;
    public var missing: String = null;
    public function Tagged(type: String, tag: String) {
        super(type);
        this.tag = tag;
    }
}
