// navigateToURL under the device shell: every URL of application content
// reaches the system's URL opener, which lets out only http, https and
// mailto URLs (the others are refused there).
package {
    import vantel.display.Sprite;
    import vantel.net.URLRequest;
    import vantel.net.navigateToURL;

    public class Main extends Sprite {
        public function Main() {
            var urls:Array = ["http://example.com/a", "https://example.com/b", "mailto:a@example.com",
                              "file:///etc/passwd", "sms:12345"];
            for (var i:int = 0; i < urls.length; i++) {
                navigateToURL(new URLRequest(urls[i]), "window" + i);
                trace("queued " + urls[i]);
            }
        }
    }
}
