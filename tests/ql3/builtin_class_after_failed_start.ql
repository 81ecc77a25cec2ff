// Builtin classes whose defining scripts first run at the end of the stack
// (RegExp, first needed by String.match, and XML, first constructed, in the
// deepest handler of an overflow): the start of their scripts is cut short,
// and later uses find the classes whole: the script runs again when next
// needed. Where the overflow falls depends on the frames of the program and
// the build; the first uses may fail or succeed, later ones always answer.
// The handler only keeps the errors it caught: with a build's larger frames
// even building their text there overflows again.
var tried: Boolean = false;
var firstMatch: Error = null;
var firstXml: Error = null;
function down(n: int): int {
    try {
        return down(n + 1) + 1;
    } catch (e: Error) {
        if (!tried) {
            tried = true;
            try {
                var m: Object = "abc".match("b");
            } catch (e2: Error) {
                firstMatch = e2;
            }
            try {
                var x: Object = new XML("<a>1</a>");
            } catch (e3: Error) {
                firstXml = e3;
            }
        }
        throw e;
    }
    return 0;
}
try { down(0); } catch (e: Error) { print("overflow", e.errorID); }
print("first", firstMatch ? firstMatch.errorID : "matched", firstXml ? firstXml.errorID : "made");
try { print("then", String("abc".match("b"))); } catch (e: Error) { print("then", e.errorID); }
try { print("new", String(new RegExp("b").exec("abc"))); } catch (e: Error) { print("new", e.errorID); }
try { print("xml", new XML("<b>2</b>").toXMLString()); } catch (e: Error) { print("xml", e.errorID); }
try { print("list", new XMLList("<c/><d/>").length()); } catch (e: Error) { print("list", e.errorID); }
