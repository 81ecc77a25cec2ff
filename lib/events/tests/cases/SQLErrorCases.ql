package {
    import vantel.errors.SQLError;
    import vantel.errors.SQLErrorOperation;

    // SQLError's defaults and printed form, SQLErrorOperation's names.
    public class SQLErrorCases {
        public static function main(): void {
            var plain: SQLError = new SQLError("execute");
            trace(plain, plain.details === "", plain.message === "", plain.detailID, plain.detailArguments.length, plain.errorID);
            trace(plain.name, plain is Error);
            var args: Array = ["a"];
            var full: SQLError = new SQLError(SQLErrorOperation.SCHEMA, "details", "msg", 3115, 2013, args);
            trace(full);
            trace(new SQLError("open", null, "m", 1, -2));
            var nulls: SQLError = new SQLError(null, null, null);
            trace(nulls, nulls.details === "");
            var one: SQLError = new SQLError("begin");
            trace("own arrays:", one.detailArguments !== plain.detailArguments);
            args.push("b");
            trace("shared:", full.detailArguments.length, full.detailArguments === args);
            trace(SQLErrorOperation["SET_SAVEPOINT"], SQLErrorOperation.RELEASE_SAVEPOINT,
                  SQLErrorOperation.ROLLBACK_TO_SAVEPOINT, SQLErrorOperation.REENCRYPT, SQLErrorOperation.DEANALYZE);
        }
    }
}
