// Nested try statements: an inner handler that does not match, a finally
// without a handler, a typed clause for a primitive.
function level(n: int): String {
    try {
        try {
            if (n > 0) throw new Error("e" + n);
            return "ok";
        } catch (e: TypeError) {
            return "inner type";
        } finally {
            print("inner finally " + n);
        }
    } catch (e: Error) {
        return "outer " + e.message;
    }
    return "?";
}
print(level(0));
print(level(2));
try {
    try {
        throw 1;
    } finally {
        print("f1");
    }
} catch (x) {
    print("caught", x);
}
var caught: int = 0;
for (var i: int = 0; i < 3; i++) {
    try {
        if (i % 2 == 0) throw i;
    } catch (v: int) {
        caught += 10 + v;
    }
}
print(caught);
