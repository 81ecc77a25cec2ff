// Links of relative URLs in a text field of remote content open as the
// URLs they were checked for: the link's text resolved against the
// content's own URL (http://host.example/dir/links.qvf), an absolute one as
// it is.
package {
    import vantel.display.Sprite;
    import vantel.text.TextField;

    public class Main extends Sprite {
        public function Main() {
            link(0, "<a href='page.html'>rel</a>");
            link(30, "<a href='../up/other.html' target='w'>up</a>");
            link(60, "<a href='http://other.example/x.html'>abs</a>");
            trace("links ready");
        }

        private function link(y: Number, html: String): void {
            var field: TextField = new TextField();
            field.y = y;
            field.width = 300;
            field.htmlText = html;
            addChild(field);
        }
    }
}
