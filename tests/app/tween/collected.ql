// Under a full collection on every allocation the tweens keep running:
// the library's frame listener is weak, but the static updateAll it holds
// stays alive, and the library's own Shape, never on the display list,
// still hears every frame. The garbage made on every frame makes sure
// collections run between the renders.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import velmora.Driftline;

    public class Main extends Sprite {
        private var o:Object = {x: 0};

        public function Main() {
            Driftline.to(o, 0.5, {x: 100, onComplete: function():void { trace("complete: x " + o.x); }});
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e:Event):void {
            var garbage:Array = [];
            for (var i:int = 0; i < 100; i++)
                garbage.push({i: i});
            trace("frame " + Driftline.rootFrame + ": x " + o.x);
        }
    }
}
