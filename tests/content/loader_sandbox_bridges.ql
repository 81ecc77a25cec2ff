// The sandbox bridges of a loader info: the code that set one reads the
// object itself; a value that is no object raises 2004 and null clears
// it; the application's own info has no loader, so its parent bridge
// cannot be set (3206).
package {
    import vantel.utils.ByteArray;

    public class FileBytes extends ByteArray {}
}

package {
    import vantel.display.Loader;
    import vantel.display.LoaderInfo;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        private var loader:Loader = new Loader();

        private function attempt(what:String, f:Function):void {
            try {
                trace(what + ": " + f());
            } catch (e:Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }

        public function Main() {
            var info:LoaderInfo = loader.contentLoaderInfo;
            trace("unset: " + info.parentSandboxBridge + " " + info.childSandboxBridge);
            var door:Object = {name: "parent's"};
            info.parentSandboxBridge = door;
            trace("parent bridge is the object: " + (info.parentSandboxBridge == door) + ", " +
                  info.parentSandboxBridge.name);
            attempt("a number", function():* { info.parentSandboxBridge = 5; return "set"; });
            attempt("a string", function():* { info.parentSandboxBridge = "door"; return "set"; });
            info.parentSandboxBridge = null;
            trace("cleared: " + info.parentSandboxBridge);
            attempt("child bridge before content", function():* { info.childSandboxBridge = {}; return "set"; });
            attempt("the file's own parent bridge", function():* { loaderInfo.parentSandboxBridge = {}; return "set"; });
            info.addEventListener(Event.INIT, function(e:Event):void {
                var child:Object = {name: "child's"};
                info.childSandboxBridge = child;
                trace("child bridge with content: " + (info.childSandboxBridge == child));
            });
            loader.loadBytes(new FileBytes());
        }
    }
}
