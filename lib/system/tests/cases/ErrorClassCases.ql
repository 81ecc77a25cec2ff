package {
    import vantel.errors.InvalidQVFError;
    import vantel.errors.ScriptTimeoutError;
    import vantel.errors.StackOverflowError;
    import vantel.utils.getQualifiedClassName;
    import vantel.utils.getQualifiedSuperclassName;

    public class ErrorClassCases {
        public static function main(): void {
            var s: StackOverflowError = new StackOverflowError();
            trace("[" + s.message + "]", s.errorID, s.name, s is Error, String(s));
            var t: ScriptTimeoutError = new ScriptTimeoutError("x", 5);
            trace(t.message, t.errorID, t.name, String(t));
            var q: InvalidQVFError = new InvalidQVFError("bad", 2136);
            trace(q.name, q.errorID, StackOverflowError.prototype.name, InvalidQVFError.prototype.name);
            try {
                throw new ScriptTimeoutError("late", 1502);
            } catch (e: ScriptTimeoutError) {
                trace("caught", e.errorID, e is Error);
            }
            trace(getQualifiedClassName(s), getQualifiedSuperclassName(s), getQualifiedClassName(ErrorClassCases));
        }
    }
}
