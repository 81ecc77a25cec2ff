// What a loader refuses: a refused loadBytes keeps the content shown (no
// "unload"), the contexts a byte load cannot take, the container methods,
// dispatchEvent on its loader info; a null imageDecodingPolicy throws in
// load but not in loadBytes; parameters read as a fresh copy each time.
package {
    import vantel.utils.ByteArray;

    public class PngBytes extends ByteArray {}
}

package {
    import vantel.display.DisplayObject;
    import vantel.display.Loader;
    import vantel.display.LoaderInfo;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.net.URLRequest;
    import vantel.system.LoaderContext;
    import vantel.system.SecurityDomain;
    import vantel.utils.ByteArray;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        private var loader:Loader = new Loader();
        private var loads:int = 0;

        public function Main() {
            addChild(loader);
            var info:LoaderInfo = loader.contentLoaderInfo;
            info.addEventListener(Event.UNLOAD, function(e:Event):void { trace("unload"); });
            info.addEventListener(Event.COMPLETE, onComplete);
            var context:LoaderContext = new LoaderContext();
            context.parameters = {a: "1", b: "2"};
            loader.loadBytes(new PngBytes(), context);
        }

        private function attempt(what:String, f:Function):void {
            try {
                f();
                trace(what + ": accepted");
            } catch (e:Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }

        private function onComplete(e:Event):void {
            if (++loads > 1) {
                trace("complete again");
                return;
            }
            var info:LoaderInfo = loader.contentLoaderInfo;
            var shown:DisplayObject = loader.content;
            var p1:Object = info.parameters;
            var p2:Object = info.parameters;
            trace("parameters: two objects " + (p1 != p2) + ", a=" + p1.a + " b=" + p2.b);
            p1.a = "changed";
            trace("a copy: " + info.parameters.a);

            attempt("empty bytes", function():void { loader.loadBytes(new ByteArray()); });
            trace("content kept: " + (loader.content == shown && loader.numChildren == 1) + ", width " + info.width);
            attempt("null bytes", function():void { loader.loadBytes(null); });
            var c:LoaderContext = new LoaderContext();
            c.securityDomain = SecurityDomain.currentDomain;
            attempt("a security domain", function():void { loader.loadBytes(new PngBytes(), c); });
            c = new LoaderContext(true);
            attempt("a policy check", function():void { loader.loadBytes(new PngBytes(), c); });
            c = new LoaderContext();
            c.parameters = {n: 5};
            attempt("a number parameter", function():void { loader.loadBytes(new PngBytes(), c); });
            c = new LoaderContext();
            c.requestedContentParent = new Loader();
            attempt("a loader as parent", function():void { loader.loadBytes(new PngBytes(), c); });
            trace("content still kept: " + (loader.content == shown));

            attempt("addChild", function():void { loader.addChild(new Sprite()); });
            attempt("addChildAt", function():void { loader.addChildAt(new Sprite(), 0); });
            attempt("removeChild", function():void { loader.removeChild(shown); });
            attempt("removeChildAt", function():void { loader.removeChildAt(0); });
            attempt("setChildIndex", function():void { loader.setChildIndex(shown, 0); });
            attempt("dispatchEvent", function():void { info.dispatchEvent(new Event("x")); });
            attempt("close with nothing open", function():void { loader.close(); });

            c = new LoaderContext();
            c.imageDecodingPolicy = null;
            attempt("load, no decoding policy", function():void { loader.load(new URLRequest(), c); });
            c = new LoaderContext();
            c.securityDomain = SecurityDomain.currentDomain;
            attempt("load into a security domain, from local content", function():void {
                loader.load(new URLRequest(), c);
            });
            trace("content kept by the refused loads: " + (loader.content == shown));
            c = new LoaderContext();
            c.imageDecodingPolicy = "sometimes";
            attempt("loadBytes, an unknown decoding policy", function():void { loader.loadBytes(new PngBytes(), c); });
            c.imageDecodingPolicy = null;
            attempt("loadBytes, no decoding policy", function():void { loader.loadBytes(new PngBytes(), c); });
            trace("content replaced: " + (loader.content == null) + ", width " + widthOf(info));
        }

        private function widthOf(info:LoaderInfo):String {
            try {
                return String(info.width);
            } catch (e:Error) {
                return "error " + e.errorID;
            }
            return "";
        }
    }
}
