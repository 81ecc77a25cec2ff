// Natives called at their direct entry from code that knows the receiver's
// class (a method, a getter, a setter) are seen in stack traces under the
// runner's debugger as the late-bound call of the same native shows them.
import vantel.utils.ByteArray;

function traceOf(f: Function): String {
    try {
        f();
    } catch (e: Error) {
        return e.getStackTrace().split("\n").join(" | ");
    }
    return "no error";
}
function both(label: String, typed: Function, late: Function): void {
    const t: String = traceOf(typed);
    const l: String = traceOf(late);
    print(label, t == l ? "same" : "differs: " + l);
    print("  " + t);
}

var bytes: ByteArray = new ByteArray();
var lateBytes: * = bytes;
both("method", function (): void { bytes.readInt(); }, function (): void { lateBytes.readInt(); });
both("method with arguments", function (): void { bytes.readUTFBytes(4); },
     function (): void { lateBytes.readUTFBytes(4); });
var fixed: Vector.<int> = new Vector.<int>(2, true);
var lateFixed: * = fixed;
both("vector method", function (): void { fixed.push(1); }, function (): void { lateFixed.push(1); });
both("setter", function (): void { fixed.length = 5; }, function (): void { lateFixed.length = 5; });
// A trace taken inside a callback of a native the caller called directly.
var seen: Array = [];
function note(x: *, i: int, a: Array): Boolean {
    seen.push(new Error("in callback").getStackTrace().split("\n").join(" | "));
    return false;
}
var list: Array = [1, 2];
var lateList: * = list;
list.some(note);
lateList.some(note);
print("callback", seen[0] == seen[1] ? "same" : "differs: " + seen[1]);
print("  " + seen[0]);
// Between natives the direct calls keep working: results are as before.
bytes.writeInt(7);
bytes.position = 0;
print(bytes.readInt(), bytes.length, bytes.bytesAvailable, fixed.length, list.indexOf(2));
