// URLRequest from application content: any token is a method; the
// transfer settings start as the defaults and read back as set; a
// "user-agent" header becomes userAgent (the last one wins) and leaves the
// stored copy; null restores the built-in user agent and one with a line
// break is refused (2096); idleTimeout keeps NaN; useRedirectedURL of a
// request that was never redirected raises 2037, of null forgets it, and
// needs this request's url (2007).
package {
    import vantel.display.Sprite;
    import vantel.net.URLRequest;
    import vantel.net.URLRequestDefaults;
    import vantel.net.URLRequestHeader;

    public class Main extends Sprite {
        private function attempt(what:String, f:Function):void {
            try {
                f();
                trace(what + ": ok");
            } catch (e:Error) {
                trace(what + ": " + e.errorID + " " + e.message);
            }
        }

        public function Main() {
            var builtIn:String = URLRequestDefaults.userAgent;
            var r:URLRequest = new URLRequest("a.txt");
            trace("settings: " + [r.followRedirects, r.manageCookies, r.useCache, r.cacheResponse, r.authenticate,
                                  r.idleTimeout] + ", userAgent built in " + (r.userAgent == builtIn));
            URLRequestDefaults.cacheResponse = false;
            URLRequestDefaults.idleTimeout = 5;
            var later:URLRequest = new URLRequest("b.txt");
            trace("after the defaults changed: old " + [r.cacheResponse, r.idleTimeout] + ", new " +
                  [later.cacheResponse, later.idleTimeout]);
            for each (var m:String in ["PATCH", "Get", "DELETE", "x~"]) {
                attempt("method '" + m + "'", function ():void { r.method = m; });
            }
            trace("method now " + r.method);
            r.requestHeaders = [new URLRequestHeader("User-Agent", "A"), new URLRequestHeader("X-One", "1"),
                                new URLRequestHeader("user-agent", "B"), "text"];
            var kept:Array = r.requestHeaders;
            trace("headers: " + kept.length + " (" + kept[0].name + ", " + kept[1] + "), userAgent " + r.userAgent);
            r.useCache = false;
            r.followRedirects = false;
            trace("set: useCache " + r.useCache + ", followRedirects " + r.followRedirects);
            r.userAgent = null;
            trace("userAgent null: built in " + (r.userAgent == builtIn));
            attempt("userAgent with a line feed", function ():void { r.userAgent = "A\nX-Injected: 1"; });
            attempt("userAgent with DEL", function ():void { r.userAgent = "A\u007f"; });
            trace("userAgent still built in " + (r.userAgent == builtIn));
            r.idleTimeout = NaN;
            trace("idleTimeout NaN: " + r.idleTimeout);
            attempt("idleTimeout -1", function ():void { r.idleTimeout = -1; });
            trace("idleTimeout still " + r.idleTimeout);
            attempt("useRedirectedURL of a request never redirected",
                    function ():void { r.useRedirectedURL(later); });
            attempt("useRedirectedURL null", function ():void { r.useRedirectedURL(null); });
            attempt("useRedirectedURL without a url",
                    function ():void { new URLRequest().useRedirectedURL(null); });
        }
    }
}
