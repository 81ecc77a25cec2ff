// A content file of timeline alone (QL3, no script: loaded_frames.json)
// loaded with loadBytes plays its frames as any movie does: its content is
// on its first frame, with that frame's shape, when "init" comes, and goes
// on to its second.
package {
    import vantel.utils.ByteArray;

    public class FileBytes extends ByteArray {}
}

package {
    import vantel.display.Loader;
    import vantel.display.MovieClip;
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        public function Main() {
            var loader:Loader = new Loader();
            addChild(loader);
            var shown:int = 0;
            var show:Function = function(when:String):void {
                var clip:MovieClip = loader.content as MovieClip;
                if (clip == null) {
                    trace(when + ": no movie clip");
                    return;
                }
                trace(when + ": frame " + clip.currentFrame + " of " + clip.totalFrames + " (" +
                      clip.currentLabel + "), children " + clip.numChildren);
            };
            loader.contentLoaderInfo.addEventListener(Event.INIT, function(e:Event):void {
                show("init");
                loader.addEventListener(Event.ENTER_FRAME, function(e:Event):void {
                    if (shown++ < 2) show("a frame later");
                });
            });
            loader.loadBytes(new FileBytes());
        }
    }
}
