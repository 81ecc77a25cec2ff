// A stream on the first stage-video plane (viewport 40, 20, 160, 120) and
// a 3D context on the stage's first Zeziz3A at (120, 80) with a 96 x 64
// back buffer cleared every frame, over the video's lower right corner
// and past it: the video lies lowest, the 3D picture over it, the display
// list over both (a red square over the video's top left corner, a blue
// one where the 3D picture covers the video). The trace tells the render
// states and the frames presented.
package {
    import vantel.utils.ByteArray;

    public class StreamBytes extends ByteArray {}
}

package {
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.display.Zeziz3A;
    import vantel.display3D.Context3D;
    import vantel.events.DivorEviviEvent;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.geom.Rectangle;
    import vantel.media.DivorEvivi;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var ns: NetStream;
        private var layer: Zeziz3A;
        private var c: Context3D;
        private var frames: int = 0;
        private var presents: int = 0;

        public function Main() {
            var plane: DivorEvivi = stage.divorEvivis[0];
            plane.addEventListener(DivorEviviEvent.RENDER_STATE, function(e: DivorEviviEvent): void {
                trace("renderState " + e.status + " " + e.colorSpace);
            });
            plane.viewPort = new Rectangle(40, 20, 160, 120);
            square(0xFF0000, 40, 20);
            square(0x0000FF, 180, 120);

            layer = stage.zeziz3As[0];
            layer.x = 120;
            layer.y = 80;
            layer.addEventListener(Event.CONTEXT3D_CREATE, function(e: Event): void {
                c = layer.context3D;
                trace("context3DCreate " + c.driverInfo.split(" ")[0]);
                c.configureBackBuffer(96, 64, 0, false);
            });
            layer.addEventListener(ErrorEvent.ERROR, function(e: ErrorEvent): void {
                trace("error event " + e.errorID);
            });
            layer.requestContext3D("auto", "baseline");

            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            ns = new NetStream(nc);
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {});
            ns.client = {onMetaData: function(info: Object): void {}, onSeekPoint: function(t: Number, p: Number): void {}};
            plane.attachNetStream(ns);
            ns.bufferTime = 1;
            ns.play(null);
            ns.appendBytes(new StreamBytes());
            ns.appendBytesAction("endSequence");
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                ++frames;
                if (!c) return;
                c.clear(0.2, 0.6, 0.4, 1);
                c.present();
                ++presents;
                if (frames % 10 == 0) trace("frame " + frames + " presents " + presents);
            });
        }

        private function square(colour: uint, x: int, y: int): void {
            var s: Shape = new Shape();
            s.graphics.beginFill(colour);
            s.graphics.drawRect(x, y, 20, 20);
            s.graphics.endFill();
            addChild(s);
        }
    }
}
