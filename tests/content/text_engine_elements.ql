// The text engine's content elements from script: construction defaults and
// order, the abstract class refused, the characters each kind covers, the
// rotation rules, format locking, replaceText, the graphic in its container
// sprite and the group operations with their checks.
package {
    import vantel.display.MovieClip;
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.events.EventDispatcher;
    import vantel.text.engine.ContentElement;
    import vantel.text.engine.ElementFormat;
    import vantel.text.engine.GraphicElement;
    import vantel.text.engine.GroupElement;
    import vantel.text.engine.TextElement;
    import vantel.utils.getQualifiedClassName;

    public class Main extends MovieClip {
        private static function attempt(what: String, f: Function): void {
            try {
                var result: * = f();
                trace(what + ": " + result);
            } catch (e: Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }

        // The texts of a group's children, "|"-joined, with each one's begin index.
        private static function shape(g: GroupElement): String {
            var parts: Array = [];
            for (var i: int = 0; i < g.elementCount; i++) {
                var e: ContentElement = g.getElementAt(i);
                var own: String = e is GroupElement ? "(" + shape(GroupElement(e)) + ")" : String(e.rawText);
                parts.push(own + "@" + e.textBlockBeginIndex + (e.groupElement == g ? "" : "!"));
            }
            return parts.join("|");
        }

        private static function texts(list: Vector.<ContentElement>): String {
            if (list == null) return "null";
            var parts: Array = [];
            for each (var e: ContentElement in list) parts.push(e.rawText + (e.groupElement == null ? "" : "*"));
            return "[" + parts.join(",") + "]";
        }

        private static function group(...words): GroupElement {
            var v: Vector.<ContentElement> = new Vector.<ContentElement>();
            for each (var w: * in words) v.push(w is ContentElement ? w : new TextElement(w));
            return new GroupElement(v);
        }

        public function Main() {
            construction();
            rotation();
            textElements();
            graphics();
            groups();
        }

        private function construction(): void {
            attempt("new ContentElement", function (): * { return new ContentElement(); });
            var own: OwnElement = new OwnElement();
            trace("subclass: " + own.textRotation + " " + own.rawText + " " + own.text + " " + own.userData);
            var t: TextElement = new TextElement();
            trace("text default: " + [t.text, t.rawText, t.elementFormat, t.eventMirror, t.textRotation,
                t.textBlock, t.textBlockBeginIndex, t.groupElement, t.userData].join(","));
            var g: GraphicElement = new GraphicElement();
            trace("graphic default: " + [g.graphic, g.elementWidth, g.elementHeight, g.rawText.length,
                g.rawText.charCodeAt(0).toString(16), "[" + g.text + "]", ContentElement.GRAPHIC_ELEMENT].join(","));
            var e: GroupElement = new GroupElement();
            trace("group default: " + [e.elementCount, "[" + e.rawText + "]", "[" + e.text + "]"].join(","));
            attempt("empty group getElementAt 0", function (): * { return e.getElementAt(0); });
            attempt("empty group getElementAtCharIndex 0", function (): * { return e.getElementAtCharIndex(0); });
            var mirror: EventDispatcher = new EventDispatcher();
            var f: ElementFormat = new ElementFormat();
            var full: TextElement = new TextElement("abc", f, mirror, "rotate90");
            trace("text full: " + [full.text, full.elementFormat == f, f.locked, full.eventMirror == mirror,
                full.textRotation].join(","));
            attempt("bad rotation in constructor", function (): * { return new TextElement("x", null, null, "rot"); });
            attempt("null rotation in constructor", function (): * { return new TextElement("x", null, null, null); });
        }

        private function rotation(): void {
            var turned: GroupElement = group("ab", "cd");
            turned.textRotation = "rotate180";
            var child: TextElement = TextElement(turned.getElementAt(0));
            attempt("rotate0 under a rotated group", function (): * { child.textRotation = "rotate0"; return 0; });
            var plain: GroupElement = group("ab", "cd");
            TextElement(plain.getElementAt(1)).textRotation = "rotate270";
            attempt("rotating a group over rotated text", function (): * {
                plain.textRotation = "rotate90";
                return plain.textRotation;
            });
            attempt("rotate0 on that group", function (): * { plain.textRotation = "rotate0"; return plain.textRotation; });
            var rotatedText: TextElement = new TextElement("r", null, null, "rotate90");
            attempt("rotated text into a rotated group", function (): * {
                turned.replaceElements(2, 2, Vector.<ContentElement>([rotatedText]));
                return shape(turned);
            });
            var other: GroupElement = new GroupElement();
            attempt("rotated text into a plain group", function (): * {
                other.setElements(Vector.<ContentElement>([rotatedText]));
                return shape(other);
            });
            var values: Array = ["rotate0", "rotate90", "rotate180", "rotate270", "auto", "Rotate90"];
            for each (var v: String in values) {
                var t: TextElement = new TextElement("x");
                attempt("textRotation " + v, function (): * { t.textRotation = v; return t.textRotation; });
            }
        }

        private function textElements(): void {
            var cases: Array = [
                [null, 0, 0, "new"], [null, 0, 1, "new"], ["hello", 1, 3, "EY"], ["hello", 2, 2, null],
                ["hello", 2, 2, ""], ["hello", 2, 2, "++"], ["hello", 0, 5, null], ["hello", 5, 5, "!"],
                ["hello", 4, 2, "x"], ["hello", -1, 2, "x"], ["hello", 0, 6, "x"]];
            for each (var c: Array in cases) {
                var t: TextElement = new TextElement(c[0]);
                attempt("replaceText " + [c[0], c[1], c[2], c[3]].join(","), function (): * {
                    t.replaceText(c[1], c[2], c[3]);
                    return t.text;
                });
            }
            var f: ElementFormat = new ElementFormat();
            var e: TextElement = new TextElement("x");
            e.elementFormat = f;
            attempt("format locked by the element", function (): * { f.fontSize = 3; return f.fontSize; });
            e.elementFormat = null;
            trace("format cleared: " + e.elementFormat);
        }

        private function graphics(): void {
            var a: Shape = new Shape();
            var b: Shape = new Shape();
            var g: GraphicElement = new GraphicElement(a, 40, 20);
            var box: Sprite = a.parent as Sprite;
            trace("graphic in a sprite: " + (box != null) + " children " + (box ? box.numChildren : -1) +
                " width " + g.elementWidth + " height " + g.elementHeight);
            g.graphic = b;
            trace("replaced: old parent " + a.parent + ", new in the same sprite " + (b.parent == box) +
                ", children " + box.numChildren);
            g.graphic = null;
            trace("cleared: " + g.graphic + ", children " + box.numChildren + ", b's parent " + b.parent);
            g.elementWidth = NaN;
            g.elementHeight = -4;
            trace("sizes kept as given: " + g.elementWidth + " " + g.elementHeight);
        }

        private function groups(): void {
            var inner: GroupElement = group("de", "f");
            var g: GroupElement = group("abc", new GraphicElement(), inner, "gh");
            trace("tree: " + shape(g) + " raw length " + g.rawText.length + " text " + g.text);
            trace("raw has U+FDEF at 3: " + (g.rawText.charCodeAt(3) == 0xFDEF));

            for each (var i: int in [0, 2, 3, 4, 6, 7, 8, 9, -1]) {
                attempt("getElementAtCharIndex " + i, function (): * {
                    var e: ContentElement = g.getElementAtCharIndex(i);
                    return getQualifiedClassName(e).split("::")[1] + " " + e.rawText.length;
                });
            }
            trace("child group returned whole: " + (g.getElementAtCharIndex(5) == inner));
            for each (var k: int in [-1, 0, 4]) attempt("getElementAt " + k, function (): * { return g.getElementAt(k).rawText; });
            trace("getElementIndex: " + [g.getElementIndex(inner), g.getElementIndex(g.getElementAt(0)),
                g.getElementIndex(new TextElement("z")), g.getElementIndex(null), g.getElementIndex(inner.getElementAt(0))].join(","));

            // setElements' validation: each refused list raises 2004 and
            // leaves the group as it was.
            var loose: TextElement = new TextElement("L");
            var refused: Array = [
                ["a child of another group", Vector.<ContentElement>([inner.getElementAt(0)])],
                ["the group itself", Vector.<ContentElement>([g])],
                ["null entry", Vector.<ContentElement>([loose, null])],
                ["twice", Vector.<ContentElement>([loose, loose])],
                ["a plain ContentElement", Vector.<ContentElement>([new OwnElement()])]];
            for each (var r: Array in refused) {
                attempt("setElements " + r[0], function (): * {
                    g.setElements(r[1]);
                    return shape(g);
                });
            }
            trace("after the refusals: " + shape(g));

            // The empty vector empties the group; the replaced elements
            // leave it.
            var h: GroupElement = group("x", "y");
            var hx: ContentElement = h.getElementAt(0);
            h.setElements(new Vector.<ContentElement>());
            trace("setElements empty: count " + h.elementCount + ", old child's group " + hx.groupElement +
                ", begin " + hx.textBlockBeginIndex);
            h.setElements(null);
            trace("setElements null: count " + h.elementCount);

            // Group operations.
            var ops: Array = [
                ["groupElements 1,3", function (q: GroupElement): * { return shape(q.groupElements(1, 3)); }],
                ["groupElements 0,0", function (q: GroupElement): * { return shape(q.groupElements(0, 0)); }],
                ["groupElements 2,1", function (q: GroupElement): * { return q.groupElements(2, 1); }],
                ["groupElements 4,4", function (q: GroupElement): * { return q.groupElements(4, 4); }],
                ["ungroupElements 2", function (q: GroupElement): * { q.ungroupElements(2); return ""; }],
                ["ungroupElements 0", function (q: GroupElement): * { q.ungroupElements(0); return ""; }],
                ["ungroupElements 9", function (q: GroupElement): * { q.ungroupElements(9); return ""; }],
                ["ungroupElements empty", function (q: GroupElement): * {
                    q.replaceElements(4, 4, Vector.<ContentElement>([new GroupElement()]));
                    q.ungroupElements(4);
                    return "";
                }],
                ["mergeTextElements 3,4", function (q: GroupElement): * { return q.mergeTextElements(3, 4).text; }],
                ["mergeTextElements 0,1 absent", function (q: GroupElement): * {
                    q.replaceElements(0, 1, Vector.<ContentElement>([new TextElement()]));
                    var m: TextElement = q.mergeTextElements(0, 1);
                    return "[" + m.text + "] same " + (m == q.getElementAt(0));
                }],
                ["mergeTextElements 0,2 over a graphic", function (q: GroupElement): * { return q.mergeTextElements(0, 2); }],
                ["mergeTextElements 1,1 graphic", function (q: GroupElement): * { return q.mergeTextElements(1, 1); }],
                ["mergeTextElements 0,0", function (q: GroupElement): * { return q.mergeTextElements(0, 0).text; }],
                ["merge two texts", function (q: GroupElement): * {
                    q.replaceElements(0, 1, Vector.<ContentElement>([new TextElement("p"), new TextElement("q")]));
                    return q.mergeTextElements(0, 2).text;
                }],
                ["splitTextElement 0,0", function (q: GroupElement): * { return q.splitTextElement(0, 0).text; }],
                ["splitTextElement 0,2", function (q: GroupElement): * { return q.splitTextElement(0, 2).text; }],
                ["splitTextElement 0,3", function (q: GroupElement): * { return q.splitTextElement(0, 3).text; }],
                ["splitTextElement 1,0", function (q: GroupElement): * { return q.splitTextElement(1, 0).text; }],
                ["replaceElements 1,1 []", function (q: GroupElement): * {
                    return texts(q.replaceElements(1, 1, new Vector.<ContentElement>()));
                }],
                ["replaceElements 1,1 null", function (q: GroupElement): * { return texts(q.replaceElements(1, 1, null)); }],
                ["replaceElements 0,2 [N]", function (q: GroupElement): * {
                    return texts(q.replaceElements(0, 2, Vector.<ContentElement>([new TextElement("N")])));
                }],
                ["replaceElements 3,1", function (q: GroupElement): * { return texts(q.replaceElements(3, 1, null)); }],
                ["replaceElements 0,5", function (q: GroupElement): * { return texts(q.replaceElements(0, 5, null)); }],
                ["replaceElements 3,4 null", function (q: GroupElement): * { return texts(q.replaceElements(3, 4, null)); }]];
            for each (var op: Array in ops) {
                var q: GroupElement = group("abc", new GraphicElement(), group("de", "f"), "gh");
                attempt(op[0], function (): * {
                    var said: * = op[1](q);
                    return said + " => " + shape(q);
                });
            }

            // A group that never had elements.
            var never: GroupElement = new GroupElement();
            attempt("never filled replaceElements 0,0 list", function (): * {
                return texts(never.replaceElements(0, 0, Vector.<ContentElement>([new TextElement("n1"),
                    new TextElement("n2")]))) + " => " + shape(never);
            });
            var never2: GroupElement = new GroupElement();
            attempt("never filled replaceElements 0,1", function (): * { return never2.replaceElements(0, 1, null); });
            attempt("never filled groupElements 0,0", function (): * { return never2.groupElements(0, 0); });
            attempt("never filled mergeTextElements", function (): * { return never2.mergeTextElements(0, 0); });
            attempt("never filled splitTextElement", function (): * { return never2.splitTextElement(0, 0); });
            attempt("never filled ungroupElements", function (): * { never2.ungroupElements(0); return 0; });
            var emptyOuter: GroupElement = group(new GroupElement());
            attempt("ungroupElements of an empty group", function (): * {
                emptyOuter.ungroupElements(0);
                return emptyOuter.elementCount + " " + (emptyOuter.getElementAt(0) is GroupElement);
            });
        }
    }
}

import vantel.text.engine.ContentElement;

class OwnElement extends ContentElement {
    public function OwnElement() {
        super(null, null, "rotate180");
    }
}
