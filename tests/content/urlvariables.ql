// URLVariables: decoding pairs (a repeated name collects an Array, "+" is
// a space before percent-decoding, broken escapes are dropped), the 2101
// of a piece without "=" after the pieces before it were stored, decoding
// null, and toString in enumeration order with Arrays spread and null
// written out.
package {
    import vantel.display.Sprite;
    import vantel.net.URLVariables;

    public class Main extends Sprite {
        private static function show(v:URLVariables):String {
            var names:Array = [];
            for (var name:String in v) names.push(name);
            names.sort();
            var parts:Array = [];
            for each (var n:String in names) {
                var value:* = v[n];
                parts.push("'" + n + "'=" + (value is Array ? "[" + value.join("|") + "]" : "'" + value + "'"));
            }
            return parts.join(" ");
        }

        private static function codes(text:String):String {
            var out:Array = [];
            for (var i:int = 0; i < text.length; i++) out.push(text.charCodeAt(i).toString(16));
            return out.join(",");
        }

        public function Main() {
            for each (var source:String in ["a=1&b=2&a=3", "a=1&a=2&a=3", "x=1=2", "=5", "q=a+b%2Bc", "k=%E4%BD%A0",
                                            "k=50%", "k=%zz1", "k=%4", "k=%41%4x%42", "", "a=1&", "a&b=2"]) {
                var v:URLVariables = new URLVariables();
                try {
                    v.decode(source);
                    trace("decode '" + source + "': " + show(v));
                } catch (e:Error) {
                    trace("decode '" + source + "': Error " + e.errorID + " (" + (e is TypeError ? "TypeError" : "Error") +
                          ") " + e.message + "; kept " + show(v));
                }
            }
            trace("k=%E4%BD%A0 codes " + codes(new URLVariables("k=%E4%BD%A0").k));
            try {
                new URLVariables().decode(null);
            } catch (e:Error) {
                trace("decode null: " + e.errorID + " " + (e is TypeError));
            }
            var added:URLVariables = new URLVariables("a=1");
            added.decode("a=2&c=3");
            trace("decode adds: " + show(added));

            var out:URLVariables = new URLVariables();
            out.a = "x y";
            out.b = ["1", "2"];
            // The pairs follow the for-in order, which is the VM's own: shown sorted.
            trace("toString: " + out.toString().split("&").sort().join("&"));
            out.c = null;
            out.d = [];
            out["\u00e9-_.~"] = true;
            trace("toString with null, [] and escapes: " + String(out).split("&").sort().join("&"));
            trace("empty toString: '" + new URLVariables().toString() + "'");
        }
    }
}
