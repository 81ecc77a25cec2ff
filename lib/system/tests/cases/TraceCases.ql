package {
    public class TraceCases {
        public static function main(): void {
            trace();
            trace("a", 1, null);
            trace(undefined, 1.5, true, "");
            trace({toString: function (): String { return "obj"; }}, [1, 2]);
        }
    }
}
