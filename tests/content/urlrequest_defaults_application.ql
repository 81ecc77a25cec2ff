// URLRequestDefaults from application content: the switches read back as
// set; idleTimeout refuses a negative value with 2006 and keeps 0; a new
// request takes the user agent set, an older one keeps its own; the empty
// user agent reads back as the default, while a new request takes it as
// it is; credentials are stored without a return value.
package {
    import vantel.display.Sprite;
    import vantel.net.URLRequest;
    import vantel.net.URLRequestDefaults;

    public class Main extends Sprite {
        public function Main() {
            var defaultAgent:String = URLRequestDefaults.userAgent;
            trace("default userAgent: " + defaultAgent);
            trace("switches: " + [URLRequestDefaults.followRedirects, URLRequestDefaults.manageCookies,
                                  URLRequestDefaults.authenticate, URLRequestDefaults.useCache,
                                  URLRequestDefaults.cacheResponse, URLRequestDefaults.idleTimeout]);
            URLRequestDefaults.useCache = false;
            URLRequestDefaults.followRedirects = false;
            trace("set: useCache " + URLRequestDefaults.useCache + ", followRedirects " +
                  URLRequestDefaults.followRedirects);
            for each (var t:Number in [-0.5, 0, 30]) {
                try {
                    URLRequestDefaults.idleTimeout = t;
                    trace("idleTimeout " + t + ": " + URLRequestDefaults.idleTimeout);
                } catch (e:Error) {
                    trace("idleTimeout " + t + ": " + e.errorID + " " + (e is RangeError) + ", still " +
                          URLRequestDefaults.idleTimeout);
                }
            }
            var before:URLRequest = new URLRequest("a");
            URLRequestDefaults.userAgent = "X";
            var after:URLRequest = new URLRequest("b");
            trace("after 'X': defaults " + URLRequestDefaults.userAgent + ", old request " +
                  (before.userAgent == defaultAgent ? "the default" : before.userAgent) + ", new request " +
                  after.userAgent);
            URLRequestDefaults.userAgent = "";
            trace("after '': defaults " + (URLRequestDefaults.userAgent == defaultAgent ? "the default" : "other") +
                  ", new request '" + new URLRequest("c").userAgent + "'");
            URLRequestDefaults.userAgent = null;
            trace("after null: new request " + (new URLRequest("d").userAgent == defaultAgent ? "the default" : "other"));
            trace("setLoginCredentialsForHost: " + URLRequestDefaults.setLoginCredentialsForHost("127.0.0.1:8080", "u", "p"));
        }
    }
}
