// Images embedded in HTML text, made from linked display-object classes:
// a 100 x 50 left image with hspace 8 at the text's start moves the lines
// beside it to 116 pixels (118 with the field's gutter) and the first line
// below its box starts at the margin again; an image in the middle of a
// line floats from below that line; two right images in a row stack; a
// narrower field moves the right images along; an image wider than a float
// margin holds keeps the lines beside it right of it; a class that is no
// display object is refused (2022) and its text stays; an image goes with
// the text that held it, its mask too. Every image is clipped to its field,
// the clip made again when the field's size changes; a scrolled field's
// images move with its text. Pictures from files load as the content's own
// script loads do. A Video class gives a video of the tag's size.
package {
    import vantel.display.DisplayObject;
    import vantel.display.Loader;
    import vantel.display.MovieClip;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.text.TextField;

    public class Main extends MovieClip {
        private static function at(t: TextField, id: String): String {
            var d: DisplayObject = t.getImageReference(id);
            return d ? id + " at " + d.x + "," + d.y + " " + d.width + "x" + d.height : id + " none";
        }

        private static function clip(t: TextField, id: String): String {
            var m: DisplayObject = t.getImageReference(id).mask;
            return m ? "mask at " + m.x + "," + m.y + " " + m.width + "x" + m.height : "no mask";
        }

        private static function lines(t: TextField): String {
            var starts: Array = [], ends: Array = [];
            for (var i: int = 0; i < t.numLines; ++i) {
                starts.push(t.getLineMetrics(i).x - t.x);
                ends.push(Math.ceil(t.getLineMetrics(i).x - t.x + t.getLineMetrics(i).width));
            }
            return "line starts " + starts.join(" ") + ", ends " + ends.join(" ");
        }

        private function field(x: Number, y: Number, html: String): TextField {
            var t: TextField = new TextField();
            addChild(t);
            t.x = x;
            t.y = y;
            t.width = 300;
            t.height = 110;
            t.multiline = true;
            t.wordWrap = true;
            t.htmlText = html;
            return t;
        }

        public function Main() {
            var words: String = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen " +
                "fifteen sixteen seventeen eighteen nineteen twenty twentyone twentytwo twentythree twentyfour " +
                "twentyfive twentysix twentyseven twentyeight twentynine thirty";
            var left: TextField = field(0, 0, "<img src='Box' id='box' width='100' height='50' hspace='8'>" + words);
            trace(at(left, "box") + "; " + lines(left));

            var middle: TextField = field(0, 120, "alpha beta <img src='Box' id='mid' width='40' height='20' " +
                                          "hspace='4' vspace='2'>gamma " + words);
            trace(at(middle, "mid") + "; " + lines(middle));

            var right: TextField = field(310, 0, "<img src='Box' id='r1' align='right' width='30' height='20'>" +
                                         "<img src='Box' id='r2' align='right' width='30' height='20'>" + words);
            trace(at(right, "r1") + ", " + at(right, "r2") + "; " + lines(right));
            right.width = 250;
            var frame: int = 0;
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                ++frame;
                if (frame == 1) {
                    trace("clipped: " + clip(tall, "tall"));
                    scrolledBefore = at(scrolled, "up");
                    scrolled.scrollV = 3;
                    refused.htmlText = "<img src='Box' id='later' width='20' height='20'>later";
                    tall.height = 40;
                }
                if (frame == 2) {
                    trace("narrower: " + at(right, "r1") + ", " + at(right, "r2"));
                    trace(at(refused, "later"));
                    laterMask = refused.getImageReference("later").mask;
                    refused.htmlText = "gone";
                    trace("shorter: " + clip(tall, "tall"));
                    trace("scrolled to 3: " + scrolledBefore + " moves to " + at(scrolled, "up").substr(3) + ", " +
                          clip(scrolled, "up"));
                }
                if (frame == 3)
                    trace("text replaced: " + at(refused, "later") + ", text " + refused.text + ", its mask " +
                          (laterMask && laterMask.parent ? "kept" : "gone"));
            });

            // Every image is clipped to its field (less the field's bottom 3
            // pixels): a 40 x 100 image in a field 60 pixels high, then 40;
            // scrolled, a field's image moves up with its text and is cut at
            // the field's top.
            var laterMask: DisplayObject = null;
            var tall: TextField = field(600, 0, "<img src='Box' id='tall' width='40' height='100'>" + words);
            tall.width = 180;
            tall.height = 60;
            var scrolled: TextField = field(600, 100, "<img src='Box' id='up' width='40' height='50'>" + words);
            scrolled.width = 180;
            var scrolledBefore: String = "";

            // Wider than the 16 bits of a float margin hold: the margin
            // saturates, the lines beside it start at the field's right edge
            // (a wrapped margin would have let them start 39 pixels in).
            var wide: TextField = field(0, 250, "<img src='Box' id='wide' width='3300' height='20'>wide");
            wide.visible = false;
            trace("wide: line starts " + (wide.getLineMetrics(0).x - wide.x) + " " + (wide.getLineMetrics(1).x - wide.x));

            // A video class shows a video of the tag's size (not its own
            // 320 x 240 scaled down).
            var video: TextField = field(0, 370, "<img src='vantel.media.Video' id='vid' width='64' height='48'>v");
            video.visible = false;
            var vid: DisplayObject = video.getImageReference("vid");
            trace("video: " + at(video, "vid") + " scale " + vid.scaleX + " " + vid.scaleY);

            var refused: TextField = field(310, 120, "<img src='NotShown' id='no' width='20' height='20'>kept");
            trace(at(refused, "no") + "; text " + refused.text);

            // Pictures from files beside the content: one with both sizes
            // keeps its 60 x 40 place and is scaled into it when it arrives;
            // one without is laid out again at its own 6 x 4 once loaded (one
            // "change" for that field, none for the other).
            var sized: TextField = field(0, 250, "<img src='red6x4.png' id='pic' width='60' height='40' " +
                                         "hspace='4'>" + words);
            var natural: TextField = field(310, 250, "<img src='red6x4.png' id='nat'>" + words);
            trace("file images before loading: " + at(sized, "pic") + "; " + lines(sized));
            trace("  " + at(natural, "nat") + "; " + lines(natural));
            // A URL the content may not read is refused as a script load of
            // it would be (2148, reported once), leaving its place and no loader.
            var far: TextField = field(310, 370, "<img src='http://example.invalid/far.png' id='far' width='20' " +
                                       "height='20'>far");
            far.width = 250;
            trace("refused: " + at(far, "far") + "; text " + far.text + ", line start " + (far.getLineMetrics(0).x - far.x));
            var after: Array = [null, null];
            var changes: Array = [0, 0];
            var watch = function (index: int, t: TextField, id: String): void {
                t.addEventListener(Event.CHANGE, function (e: Event): void { changes[index]++; });
                Loader(t.getImageReference(id)).contentLoaderInfo.addEventListener(Event.COMPLETE,
                                                                                    function (e: Event): void {
                    after[index] = at(t, id) + "; " + lines(t);
                    if (after[0] && after[1])
                        trace("file images loaded: " + after[0] + "\n  " + after[1] + "\n  changes " +
                              changes.join(" "));
                });
            };
            watch(0, sized, "pic");
            watch(1, natural, "nat");
        }
    }

    // The linked symbol the images show: a red rectangle.
    public class Box extends Sprite {
        public function Box() {
            graphics.beginFill(0xFF0000);
            graphics.drawRect(0, 0, 40, 20);
            graphics.endFill();
        }
    }

    // A class that is no display object.
    public class NotShown {
    }
}
