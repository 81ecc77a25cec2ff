// A movie file or a playlist played on a stream whose video the first
// stage-video plane shows: under the shell the platform's media player
// plays it behind the stage (a red square of the list covers a corner of
// the plane's viewport). The Plan's lines say what to play and what to do
// at which frame:
//   policy                    the stream checks policy files (before any play)
//   play URL                  the first play, at once
//   at F play URL             another play on the same stream
//   at F seek MS | seek end | pause | resume | close
//   at F viewport X Y W H | zoom Z PANX PANY
// The trace tells the stream's statuses, the plane's render states, the
// client's metadata and play status, and each frame's time and bytes.
package {
    import vantel.utils.ByteArray;

    public class Plan extends ByteArray {}
}

package {
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.events.DivorEviviEvent;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.geom.Point;
    import vantel.geom.Rectangle;
    import vantel.media.DivorEvivi;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var ns: NetStream;
        private var plane: DivorEvivi;
        private var frames: int = 0;
        private var actions: Array = [];
        private var duration: Number = 0;

        public function Main() {
            var planes: Vector.<DivorEvivi> = stage.divorEvivis;
            trace("planes " + planes.length);
            plane = planes[0];
            plane.addEventListener(DivorEviviEvent.RENDER_STATE, function(e: DivorEviviEvent): void {
                trace("renderState " + e.status + " " + e.colorSpace + " codec " + e.codecInfo + " at frame " + frames);
            });
            plane.viewPort = new Rectangle(40, 20, 160, 120);
            var cover: Shape = new Shape();
            cover.graphics.beginFill(0xFF0000);
            cover.graphics.drawRect(40, 20, 20, 20);
            addChild(cover);

            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            ns = new NetStream(nc);
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("status " + e.info.code + " " + e.info.level + " at frame " + frames);
            });
            ns.client = {
                onMetaData: function(info: Object): void {
                    duration = info.duration;
                    trace("onMetaData duration " + info.duration.toFixed(2) + " width " + info.width + " height " +
                          info.height + " at frame " + frames);
                },
                onPlayStatus: function(info: Object): void {
                    trace("onPlayStatus " + info.code + " at frame " + frames);
                }
            };
            plane.attachNetStream(ns);

            var plan: ByteArray = new Plan();
            var lines: Array = plan.toString().split("\n");
            for each (var line: String in lines) {
                var words: Array = line.split(" ");
                if (words[0] == "policy") {
                    ns.checkPolicyFile = true;
                } else if (words[0] == "play") {
                    trace("play " + words[1] + " gives " + ns.play(words[1]));
                } else if (words[0] == "at") {
                    actions.push(words);
                }
            }
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                ++frames;
                trace("frame " + frames + " time " + ns.time.toFixed(2) + " bytes " + ns.bytesTotal + " size " +
                      plane.videoWidth + "x" + plane.videoHeight);
                for each (var words: Array in actions) {
                    if (int(words[1]) != frames) continue;
                    var what: String = words[2];
                    if (what == "play") {
                        trace("play " + words[3] + " gives " + ns.play(words[3]));
                    } else if (what == "seek") {
                        ns.seek(words[3] == "end" ? duration : Number(words[3]) / 1000);
                    } else if (what == "pause") {
                        ns.pause();
                    } else if (what == "resume") {
                        ns.resume();
                    } else if (what == "close") {
                        ns.close();
                    } else if (what == "zoom") {
                        plane.zoom = new Point(Number(words[3]), Number(words[3]));
                        plane.pan = new Point(Number(words[4]), Number(words[5]));
                    } else if (what == "viewport") {
                        plane.viewPort = new Rectangle(int(words[3]), int(words[4]), int(words[5]), int(words[6]));
                    }
                }
            });
        }
    }
}
