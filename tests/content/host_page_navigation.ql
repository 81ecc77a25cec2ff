// Content of another domain than the page that hosts the player (qlplay
// --host-page) may not replace that page: on a click, its navigation of
// "_top" is refused, while a new window ("_blank") opens.
package {
    import vantel.display.Sprite;
    import vantel.events.MouseEvent;
    import vantel.net.URLRequest;
    import vantel.net.navigateToURL;

    public class Main extends Sprite {
        public function Main() {
            graphics.beginFill(0);
            graphics.drawRect(0, 0, 50, 50);
            stage.addEventListener(MouseEvent.MOUSE_UP, function(e:MouseEvent):void {
                navigate("http://other.example.org/next.html", "_top");
                navigate("http://other.example.org/other.html", "_blank");
            });
        }

        private function navigate(url:String, target:String):void {
            try {
                navigateToURL(new URLRequest(url), target);
                trace(target + ": asked");
            } catch (e:Error) {
                trace(target + ": " + e.errorID);
            }
        }
    }
}
