// Font sizes of HTML text and of text formats set by content of version 12,
// whose code runs at a compatibility level that keeps sizes to 127 points:
// 200 points becomes 127 either way; a relative size adds to the current
// one; 0 is raised to 1 point.
package {
    import vantel.display.Sprite;
    import vantel.text.TextField;
    import vantel.text.TextFormat;

    public class Main extends Sprite {
        public function Main() {
            var field:TextField = new TextField();
            field.defaultTextFormat = new TextFormat(null, 12);
            for each (var html:String in ['<font size="200">A</font>', '<font size="+2">A</font>',
                                          '<font size="0">A</font>']) {
                field.htmlText = html;
                trace(html + ": " + field.getTextFormat(0, 1).size);
            }
            field.text = "A";
            field.setTextFormat(new TextFormat(null, 200));
            trace("setTextFormat 200: " + field.getTextFormat(0, 1).size);
        }
    }
}
