// Typed catch clauses tried in order, an untyped one last, finally on
// every way out.
function risky(n: int): String {
    try {
        if (n == 1) throw new Error("one");
        if (n == 2) throw new TypeError("two");
        if (n == 3) throw "three";
        return "none";
    } catch (e: TypeError) {
        return "type " + e.message;
    } catch (e: Error) {
        return "error " + e.message;
    } catch (e) {
        return "other " + e;
    } finally {
        print("finally", n);
    }
    return "unreached";
}
for (var i: int = 0; i < 4; i++) print(risky(i));
