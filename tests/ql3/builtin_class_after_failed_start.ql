// A builtin class whose defining script first runs at the end of the stack:
// its start fails with the overflow, and a native that needs the class later
// gets a catchable error instead of ending the process.
var tried: Boolean = false;
var first: String = "none";
function down(n: int): int {
    try {
        return down(n + 1) + 1;
    } catch (e: Error) {
        if (!tried) {
            tried = true;
            try {
                first = "matched " + "abc".match("b");
            } catch (e2: Error) {
                first = "error " + e2.errorID;
            }
        }
        throw e;
    }
    return 0;
}
try {
    down(0);
} catch (e: Error) {
    print("overflow", e.errorID);
}
print("first use", first);
try {
    print("later use", "abc".match("b"));
} catch (e: Error) {
    print("later use", e.errorID, e.message);
}
print("the program goes on", [1, 2, 3].join("-"));
