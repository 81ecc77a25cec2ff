package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.profiler.Telemetry;
    import vantel.system.System;

    // Content that speaks to the profiling tool with script values: once
    // detailed metrics run it sends a metric holding an object (and one that
    // holds itself), answers the tool's "game.echo" with what its parameters
    // became, throws for "game.fail", and ends when the tool sends
    // "game.quit". Names beginning with "." are refused.
    public class Main extends Sprite {
        private var frame:int = 0;
        private var quitAt:int = -1;

        public function Main() {
            var echo:Function = function(args:Array):Object {
                var first:Object = args[0];
                return {count: args.length, sum: first.a[0] + first.a[1], same: first.self === first, back: first};
            };
            trace("register game.echo " + Telemetry.registerCommandHandler("game.echo", echo));
            trace("register game.echo again " + Telemetry.registerCommandHandler("game.echo", echo));
            Telemetry.registerCommandHandler("game.fail", function(args:Array):Object {
                throw new Error("no such level " + args[0], 1009);
            });
            Telemetry.registerCommandHandler("game.odd", function(args:Array):Object {
                throw "not an error";
            });
            Telemetry.registerCommandHandler("game.spin", function(args:Array):Object {
                var n:int = 0;
                while (true) n++;
                return n;
            });
            Telemetry.registerCommandHandler("game.gone", function(args:Array):Object { return 1; });
            trace("unregister game.gone " + Telemetry.unregisterCommandHandler("game.gone"));
            Telemetry.registerCommandHandler("game.quit", function(args:Array):Object {
                quitAt = frame;
                return "bye";
            });
            try {
                Telemetry.registerCommandHandler(".player.mine", echo);
            } catch (e:ArgumentError) {
                trace("reserved command " + e.errorID);
            }
            addEventListener(Event.ENTER_FRAME, function(e:Event):void {
                var start:Number = new Date().time;
                while (new Date().time - start < 1) {}
                frame++;
                if (frame == 3) {
                    var looped:Object = {name: "loop"};
                    looped.self = looped;
                    Telemetry.sendMetric("game.score", {a: [1, 2], label: "h\u00e9"});
                    Telemetry.sendMetric("game.loop", looped);
                    var marker:Number = Telemetry.spanMarker;
                    var begun:Number = new Date().time;
                    while (new Date().time - begun < 2) {}
                    Telemetry.sendSpanMetric("game.span", marker, {k: 1});
                    Telemetry.sendSpanMetric("game.plain", marker);
                    try {
                        Telemetry.sendMetric(".x", 1);
                    } catch (err:ArgumentError) {
                        trace("reserved metric " + err.errorID);
                    }
                }
                if (quitAt >= 0 && frame > quitAt + 2) System.exit(0);
            });
        }
    }
}
