// The variables content is given: the root's loaderInfo.parameters holds the
// query variables of its URL, URL-decoded, and the variables the host gives
// it (--vars), but not "resourceModuleURLs"; a legacy file that a Loader
// loads by a URL with a query finds that query's variables in its own
// loader information, and the root's stay as they were.
package {
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.net.URLRequest;

    public class Main extends Sprite {
        private var loader:Loader = new Loader();

        public function Main() {
            show("root", loaderInfo.parameters);
            loader.contentLoaderInfo.addEventListener(Event.INIT, function(e:Event):void {
                show("legacy file " + loader.contentLoaderInfo.qvfVersion, loader.contentLoaderInfo.parameters);
                show("root again", loaderInfo.parameters);
                trace("done");
            });
            loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("ioError " + e.errorID);
                trace("done");
            });
            loader.load(new URLRequest("legacy_movie.qvf?x=1&y=two%20words&resourceModuleURLs=r.qvf#z=3"));
        }

        private function show(what:String, parameters:Object):void {
            var names:Array = [];
            for (var name:String in parameters) names.push(name);
            names.sort();
            var text:String = what + ":";
            for each (var n:String in names) text += " " + n + "=[" + parameters[n] + "]";
            trace(text);
        }
    }
}
