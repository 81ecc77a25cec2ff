// A handler that throws its exception on, through a finally.
function inner(): void { throw new RangeError("deep"); }
function middle(): void {
    try {
        inner();
    } catch (e: RangeError) {
        print("middle saw", e.message);
        throw e;
    } finally {
        print("middle finally");
    }
}
try {
    middle();
} catch (e: Error) {
    print("outer caught", e.message, e is RangeError);
}
print("done");
