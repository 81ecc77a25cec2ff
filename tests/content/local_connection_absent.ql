// The local connection class this platform does not offer: unsupported,
// its client kept and read back, every operation silent (nothing raised,
// nothing dispatched), isPerUser always false and no domain.
package {
    import vantel.display.Sprite;
    import vantel.events.AsyncErrorEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.events.StatusEvent;
    import vantel.net.LocalConnection;

    public class Main extends Sprite {
        public function Main() {
            trace("supported " + LocalConnection.isSupported);
            var lc:LocalConnection = new LocalConnection();
            trace("client after construction " + lc.client + ", is the connection " + (lc.client === lc));
            var events:Array = [];
            for each (var type:String in [StatusEvent.STATUS, AsyncErrorEvent.ASYNC_ERROR,
                                          SecurityErrorEvent.SECURITY_ERROR])
                lc.addEventListener(type, function(e:*):void {
                    events.push(e.type);
                });
            var client:Object = {onMessage: function():void {}};
            lc.client = client;
            trace("client read back " + (lc.client === client));
            lc.client = null;
            trace("client null " + (lc.client === null));
            var raised:Array = [];
            var calls:Array = [
                function():void { lc.connect(""); },
                function():void { lc.connect(null); },
                function():void { lc.connect("_chat"); lc.connect("_chat"); },
                function():void { lc.send("_chat", "onMessage"); },
                function():void { lc.send(null, null, 1, "two", {three: 3}, [4], null, undefined); },
                function():void { lc.send("a:b", "onStatus"); },
                function():void { lc.allowDomain("*"); lc.allowInsecureDomain(); lc.close(); lc.close(); }
            ];
            for each (var f:Function in calls) {
                try {
                    f();
                } catch (e:Error) {
                    raised.push(e.errorID);
                }
            }
            trace("raised [" + raised.join(",") + "]");
            lc.isPerUser = true;
            trace("isPerUser " + lc.isPerUser + ", domain " + lc.domain);
            var self:Sprite = this;
            addEventListener("enterFrame", function(e:*):void {
                self.removeEventListener("enterFrame", arguments.callee);
                trace("events after a frame [" + events.join(",") + "]");
            });
        }
    }
}
