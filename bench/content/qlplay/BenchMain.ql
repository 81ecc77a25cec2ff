package {
    import vantel.events.EventDispatcher;

    // The objects of the placed nodes.
    public class Item extends EventDispatcher {
        public static var made:int = 0;

        public function Item() {
            made++;
        }
    }
}

package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    // The document class: listens to the frame as most content does.
    public class Main extends EventDispatcher {
        public function Main() {
            addEventListener(Event.ENTER_FRAME, function(e:Event):void {});
        }
    }
}
