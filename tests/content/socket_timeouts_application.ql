// A socket's time-out on the real clock: the stored values (250 at least),
// the default, and a silent listener that never lets the connection come
// up, reported when the time-out has passed. A socket without a host runs
// no timer; closing one that never connected raises 2002.
package {
    import vantel.display.Sprite;
    import vantel.errors.IOError;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.net.Socket;
    import vantel.utils.Timer;
    import vantel.utils.getTimer;
    import vantel.events.TimerEvent;

    public class Main extends Sprite {
        private var idle:Socket;

        public function Main() {
            var silentPort:int = int(loaderInfo.url.split("?silent=")[1]);
            var socket:Socket = new Socket();
            trace("default " + socket.timeout);
            for each (var value:uint in [100, 250, 30000]) {
                socket.timeout = value;
                trace(value + " stores " + socket.timeout);
            }
            try {
                socket.close();
            } catch (error:IOError) {
                trace("close unconnected: " + error.errorID);
            }
            // No host: nothing runs, so nothing is ever reported for it.
            idle = new Socket();
            idle.timeout = 250;
            for each (var type:String in [IOErrorEvent.IO_ERROR, SecurityErrorEvent.SECURITY_ERROR])
                idle.addEventListener(type, function(e:Event):void {
                    trace("idle socket: " + e.type);
                });
            // On the player's clock, which its timers follow: with a late first
            // frame the machine's clock runs ahead of it.
            var started:int = getTimer();
            var silent:Socket = new Socket();
            silent.timeout = 300;
            silent.addEventListener(Event.CONNECT, function(e:Event):void {
                trace("silent: connect, connected " + silent.connected);
            });
            silent.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("silent: " + e.type + " " + e.errorID + " after the time-out " +
                      (getTimer() - started >= 280));
            });
            silent.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
                trace("silent: " + e.type + " " + e.errorID + " " + e.text + " after the time-out " +
                      (getTimer() - started >= 280));
            });
            silent.connect("127.0.0.1", silentPort);
            var end:Timer = new Timer(1200, 1);
            end.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
                trace("done");
            });
            end.start();
        }
    }
}
