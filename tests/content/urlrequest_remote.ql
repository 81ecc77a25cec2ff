// URLRequest from remote content: a new request's values; url, data,
// method, contentType, requestHeaders and digest read and write, while the
// transfer settings raise 3205; only GET and POST (as written) pass, other
// tokens 2008, non-tokens 2004 and null 2007; a "user-agent" header stays
// in the stored copy (the setting refuses it) and one with a null name
// stays too; idleTimeout refuses a negative value with 2006 first; a
// digest is 64 hexadecimal digits read back in upper case (else 2034).
package {
    import vantel.display.Sprite;
    import vantel.net.URLRequest;
    import vantel.net.URLRequestHeader;
    import vantel.net.URLRequestMethod;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private function attempt(what:String, f:Function):void {
            try {
                f();
                trace(what + ": ok");
            } catch (e:Error) {
                trace(what + ": " + e.errorID + " " + (e is SecurityError ? "SecurityError" :
                      e is TypeError ? "TypeError" : e is RangeError ? "RangeError" :
                      e is ArgumentError ? "ArgumentError" : "Error") + " " + e.message);
            }
        }

        public function Main() {
            var r:URLRequest = new URLRequest();
            trace("new: url " + r.url + ", method " + r.method + ", data " + r.data + ", contentType " +
                  r.contentType + ", headers " + r.requestHeaders.length + ", digest " + r.digest);
            trace("own header arrays: " + (r.requestHeaders != new URLRequest().requestHeaders));
            r.url = "a.txt";
            r.data = "x=1";
            r.contentType = "text/plain";
            var bytes:ByteArray = new ByteArray();
            r.data = bytes;
            trace("read back: " + r.url + ", data is the array " + (r.data == bytes) + ", " + r.contentType);
            r.url = null;
            trace("url null: " + r.url);
            for each (var name:String in ["userAgent", "followRedirects", "manageCookies", "useCache",
                                          "cacheResponse", "authenticate", "idleTimeout"]) {
                attempt("get " + name, function ():void { r[name]; });
            }
            attempt("set useCache", function ():void { r.useCache = false; });
            attempt("set userAgent", function ():void { r.userAgent = "X"; });
            for each (var m:* in ["POST", "get", "post", "GET", "PATCH", "Get", "", "GE T", "a|b", "x~", null]) {
                attempt("method " + (m == null ? "null" : "'" + m + "'"), function ():void { r.method = m; });
            }
            trace("method now " + r.method + ", OPTIONS is " + URLRequestMethod.OPTIONS + ", " +
                  [URLRequestMethod.POST, URLRequestMethod.GET, URLRequestMethod.PUT, URLRequestMethod.DELETE,
                   URLRequestMethod.HEAD]);
            var given:Array = [new URLRequestHeader("User-Agent", "A"), new URLRequestHeader("X-One", "1"),
                               new URLRequestHeader("user-agent", "B"), "text"];
            r.requestHeaders = given;
            trace("headers: " + r.requestHeaders.length + ", a copy " + (r.requestHeaders != given));
            r.requestHeaders = [new URLRequestHeader(null, "v")];
            trace("null name stays: " + r.requestHeaders.length);
            r.requestHeaders = null;
            trace("headers null: " + r.requestHeaders);
            attempt("idleTimeout -1", function ():void { r.idleTimeout = -1; });
            attempt("idleTimeout NaN", function ():void { r.idleTimeout = NaN; });
            attempt("digest 'ab'", function ():void { r.digest = "ab"; });
            var lower:String = "";
            for (var i:int = 0; i < 32; i++) lower += (i < 16 ? "0" : "") + i.toString(16);
            attempt("digest lower case", function ():void { r.digest = lower; });
            trace("digest " + r.digest);
            attempt("digest with 'g'", function ():void { r.digest = lower.substr(0, 63) + "g"; });
            trace("kept " + (r.digest != null));
            r.digest = null;
            trace("digest cleared " + r.digest);
        }
    }
}
