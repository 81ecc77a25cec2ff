package {
    import vantel.events.EventDispatcher;
    import vantel.events.FocusEvent;
    import vantel.events.IMEEvent;
    import vantel.events.SoftKeyboardEvent;
    import vantel.events.SoftKeyboardTrigger;
    import vantel.events.TextEvent;

    // The focus, soft-keyboard and input-method events: defaults, what a
    // copy keeps and drops, printed forms, and the soft-keyboard event's
    // required parameters.
    public class FocusTextEventCases {
        public static function main(): void {
            var f: FocusEvent = new FocusEvent(FocusEvent.FOCUS_IN);
            trace(f.bubbles, f.cancelable, f.direction, f.relatedObject, f.keyCode, f.shiftKey,
                  f.isRelatedObjectInaccessible);
            var other: EventDispatcher = new EventDispatcher();
            var g: FocusEvent = new FocusEvent(FocusEvent.KEY_FOCUS_CHANGE, false, true, other, true, 9, "top");
            g.isRelatedObjectInaccessible = true;
            var gc: FocusEvent = FocusEvent(g.clone());
            trace("clone:", gc.type, gc.bubbles, gc.cancelable, gc.relatedObject === other, gc.shiftKey, gc.keyCode,
                  gc.direction, gc.isRelatedObjectInaccessible);
            trace(gc);

            var s: SoftKeyboardEvent = new SoftKeyboardEvent(SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATING, true,
                                                             true, other, SoftKeyboardTrigger.USER_TRIGGERED);
            var sc: SoftKeyboardEvent = SoftKeyboardEvent(s.clone());
            trace("clone:", sc.relatedObject === other, sc.triggerType, sc.cancelable);
            trace(s);
            trace(SoftKeyboardTrigger.CONTENT_TRIGGERED, SoftKeyboardTrigger.USER_TRIGGERED,
                  SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATE, SoftKeyboardEvent.SOFT_KEYBOARD_DEACTIVATE);
            try {
                var make: Class = SoftKeyboardEvent;
                new make("softKeyboardActivate", true, false, null);
                trace("four arguments: no error");
            } catch (e: Error) {
                trace("four arguments:", Object(e).constructor, e.errorID);
            }

            var i: IMEEvent = new IMEEvent(IMEEvent.IME_START_COMPOSITION);
            trace(i.bubbles, i.cancelable, "[" + i.text + "]", i.imeClient, i is TextEvent);
            i.imeClient = other;
            i.text = "kana";
            var ic: IMEEvent = IMEEvent(i.clone());
            trace("clone:", ic.type, ic.text, ic.imeClient === other);
            trace(new IMEEvent(IMEEvent.IME_COMPOSITION, true, false, "x"));
        }
    }
}
