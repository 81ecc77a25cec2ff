// Weak "enterFrame" listeners that are method closures, played with a full
// collection on every allocation. The registration holds the closure and the
// closure holds its receiver weakly: a listener whose closure value was
// never kept still hears every frame while its receiver lives; one whose
// receiver is dropped stops (when it is collected) and is freed with the
// records of its dispatcher, as is the listener of a shape that nothing
// keeps. A weak listener that removes itself while the event is delivered
// hears it that once.
package {
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame:int = 0;
        private var shape:Shape = new Shape();
        private var kept:Stray = new Stray("kept", null);
        private var dropped:Stray = new Stray("dropped", null);
        private var once:Stray;

        public function Main() {
            once = new Stray("once", shape);
            addEventListener(Event.ENTER_FRAME, tick);
            shape.addEventListener(Event.ENTER_FRAME, kept.heard, false, 0, true);
            shape.addEventListener(Event.ENTER_FRAME, dropped.heard, false, 0, true);
            shape.addEventListener(Event.ENTER_FRAME, once.heardOnce, false, 0, true);
            // Nothing keeps this shape: it and its listener go at a collection.
            new Shape().addEventListener(Event.ENTER_FRAME, dropped.unheard, false, 0, true);
            trace("listening: " + shape.hasEventListener(Event.ENTER_FRAME));
        }

        private function tick(e:Event):void {
            frame++;
            trace("frame " + frame);
            if (frame == 2) {
                dropped.gone = true;
                dropped = null;
                once = null;
            }
        }
    }
}

import vantel.events.Event;
import vantel.events.EventDispatcher;

class Stray {
    // Set when Main lets go: until it is collected the receiver stays quiet.
    public var gone:Boolean = false;
    private var name:String;
    private var source:EventDispatcher;

    public function Stray(name:String, source:EventDispatcher) {
        this.name = name;
        this.source = source;
    }

    public function heard(e:Event):void {
        if (!gone) trace("heard " + name);
    }

    // Allocates, so that collections come while the event is delivered.
    public function unheard(e:Event):void {
        new Array(8);
    }

    public function heardOnce(e:Event):void {
        trace("heard " + name + ", removing");
        source.removeEventListener(Event.ENTER_FRAME, heardOnce);
        new Array(8);
    }
}
