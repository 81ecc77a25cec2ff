// An error object thrown by the program and caught by nobody.
class AppError extends Error {
    public function AppError(message: String) { super(message); }
}
function fail(): void { throw new AppError("custom failure"); }
print("start");
fail();
