package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.TimerEvent;
    import vantel.profiler.Telemetry;
    import vantel.system.System;
    import vantel.utils.Timer;

    // Plays while the player's telemetry session is open, moving a square
    // so that every frame renders and tracing each frame; once there is no
    // session (the tool went away, or never answered) it says what the
    // script sees of it and ends a few frames later. A timer fires beside
    // the frames, each firing a span of its own.
    public class Main extends Sprite {
        private var frame:int = 0;
        private var closedAt:int = -1;
        private var square:Sprite = new Sprite();
        private var ticks:Timer = new Timer(20);
        private var fired:int = 0;

        public function Main() {
            square.graphics.beginFill(0x3366CC);
            square.graphics.drawRect(0, 0, 20, 20);
            square.graphics.endFill();
            addChild(square);
            ticks.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { fired++; });
            ticks.start();
            addEventListener(Event.ENTER_FRAME, function(e:Event):void {
                // The player's clock is virtual: each frame waits for a
                // millisecond of the wall clock, so that a frame lasts about
                // as long as one on a device and the tool keeps up.
                var start:Number = new Date().time;
                while (new Date().time - start < 1) {}
                frame++;
                square.x = frame % 200;
                if (frame == 2) {
                    // No detailed metrics in this run: the content's metrics
                    // go nowhere, a reserved name included.
                    try {
                        Telemetry.sendMetric(".x", 1);
                        Telemetry.sendMetric("game.idle", 1);
                        trace("metrics dropped quietly");
                    } catch (err:ArgumentError) {
                        trace("metric refused " + err.errorID);
                    }
                }
                if (Telemetry.spanMarker > 0) {
                    trace("frame " + frame + (Telemetry.connected ? " connected" : ""));
                } else if (closedAt < 0) {
                    closedAt = frame;
                    trace("telemetry closed: connected=" + Telemetry.connected + " spanMarker=" + Telemetry.spanMarker);
                }
                if (closedAt > 0 && frame >= closedAt + 5) System.exit(0);
            });
        }
    }
}
