package {
    // Child content: makes the exposed object and records what reaches it.
    public class BridgeChild {
        public static var echoCalls: int = 0;
        public static var echoArgs: Array = null;
        public static var exposed: BridgeExposed = null;

        public static function expose(): Object {
            var e: Error = new Error("custom", 5);
            e.tag = "kept";
            var o: BridgeExposed = new BridgeExposed();
            o.nested = {inner: {list: [1, "two", {three: 3}]}};
            o.error = e;
            o.pattern = /ab+c/g;
            o.echo = function (...args): Object {
                echoCalls++;
                echoArgs = args;
                args[0].touched = true;
                return {count: args.length, first: args[0]};
            };
            o.callBack = function (f: Function): * {
                return f("from child", {k: 1});
            };
            // A function whose result is a function: calling that one from
            // the parent must hand it the parent's arguments as copies of
            // this side (instances of this side's Object).
            o.maker = function (): Function {
                return function (x: Object): Boolean {
                    return x instanceof Object && x.from == "parent";
                };
            };
            // What the encoding carries in its own way: a function inside
            // an object, a date, objects of an aliased class.
            o.holder = {f: function (): void {}, kept: "yes"};
            o.when = new Date(86400000);
            BridgeTyped.register("bridge.Typed");
            var typed: BridgeTyped = new BridgeTyped();
            typed.v = 8;
            o.typed = typed;
            exposed = o;
            return o;
        }

        // What the child sees of its own object and of the arguments it got.
        public static function report(): String {
            var inner: Object = exposed.nested.inner;
            return "child " + inner.list[2].three + " " + echoCalls + " " + echoArgs.length + " " +
                (echoArgs[0] === echoArgs[1]) + " " + echoArgs[2] + " " + ("touched" in echoArgs[0]) + " " +
                ("x" in exposed);
        }
    }
}
