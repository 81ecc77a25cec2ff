// A legacy content file loaded by a Loader while the GPU renderer draws the
// stage: its shape, placed by its first frame and moved by its second,
// shows under the loader as it does in software.
package {
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.net.URLRequest;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        private var loader:Loader = new Loader();

        public function Main() {
            loader.x = 20;
            loader.y = 20;
            addChild(loader);
            loader.contentLoaderInfo.addEventListener(Event.INIT, function(e:Event):void {
                trace("init: " + getQualifiedClassName(loader.content));
            });
            loader.load(new URLRequest("legacy_movie.qvf"));
        }
    }
}
