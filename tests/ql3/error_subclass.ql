// An error class of the program: caught by its type, with its fields.
class AppError extends Error {
    public var code: int;
    public function AppError(message: String, code: int) {
        super(message);
        this.code = code;
    }
}
try {
    throw new AppError("bad thing", 42);
} catch (e: AppError) {
    print(e.message, e.code, e is Error, e.name);
}
var err: Error = new Error("plain", 7);
print(err.message, err.errorID);
print(new TypeError("t") is Error, new RangeError("r").message);
