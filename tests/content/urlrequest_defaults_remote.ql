// URLRequestDefaults from remote content: every member refuses with 3205
// before it looks at its argument (a negative idleTimeout included); a
// request is still made, its own user agent closed to such content too.
package {
    import vantel.display.Sprite;
    import vantel.net.URLRequest;
    import vantel.net.URLRequestDefaults;

    public class Main extends Sprite {
        private static function attempt(name:String, f:Function):void {
            try {
                f();
                trace(name + ": no error");
            } catch (e:Error) {
                trace(name + ": " + e.errorID + " " + (e is SecurityError ? "SecurityError" : "other"));
            }
        }

        public function Main() {
            attempt("useCache", function():void { URLRequestDefaults.useCache; });
            attempt("idleTimeout = -1", function():void { URLRequestDefaults.idleTimeout = -1; });
            attempt("userAgent = 'X'", function():void { URLRequestDefaults.userAgent = "X"; });
            attempt("setLoginCredentialsForHost", function():void {
                URLRequestDefaults.setLoginCredentialsForHost("h", "u", "p");
            });
            // A request's own user agent is an application setting too.
            attempt("request userAgent", function():void { new URLRequest("x").userAgent; });
        }
    }
}
