package {
    import vantel.utils.getQualifiedClassName;

    // Parent content: uses the child's object through the bridge it got.
    public class BridgeParent {
        static function describe(e: *): String {
            return (e instanceof Error) + " " + getQualifiedClassName(e) + " " + e.message;
        }

        public static function exercise(bridge: *): void {
            var nested: Object = bridge.nested;
            trace("nested", nested.inner.list[0], nested.inner.list[1], nested.inner.list[2].three);
            nested.inner.list[2].three = 30;
            trace("copy changed", nested.inner.list[2].three, "exposed", bridge.nested.inner.list[2].three);

            var mine: Object = {mark: "parent's"};
            trace("twice", bridge.twice(mine, mine), bridge.twice(mine, {mark: "parent's"}));
            // The bridge itself crosses as an object without properties.
            trace("self", bridge.twice(bridge, bridge));
            var pair: Object = bridge.pair();
            trace("pair", pair.left === pair.right, pair.left.name);

            var echo: Function = bridge.echo;
            var answer: Object = echo(mine, mine, "third");
            trace("echo", answer.count, answer.first.mark, answer.first === mine, "touched" in mine);
            var direct: Object = bridge.echo(mine);
            trace("echo call", direct.count, direct.first === mine);

            trace("called", bridge.callBack(function (s: String, o: Object): String {
                trace("called back", s, o.k);
                return "back to child";
            }));

            var made: Function = bridge.maker();
            var maker: Function = bridge.maker;
            var madeByProxy: Function = maker();
            trace("made", made({from: "parent"}), madeByProxy({from: "parent"}));

            try {
                bridge.broken;
                trace("broken", "no throw");
            } catch (e: *) {
                trace("broken", describe(e));
            }
            try {
                bridge.depth();
                trace("deep", "no throw");
            } catch (e: *) {
                trace("deep", e instanceof Error);
            }

            var holder: Object = bridge.holder;
            trace("holder", holder.f, holder.kept);
            var when: * = bridge.when;
            trace("date", when instanceof Date, when.getTime());
            // Unknown alias here: a plain object; once this side registers
            // the alias, an instance of its own class.
            var typed: * = bridge.typed;
            trace("typed", typed instanceof BridgeTyped, typed.v);
            BridgeTyped.register("bridge.Typed");
            typed = bridge.typed;
            trace("typed", typed instanceof BridgeTyped, typed.v);

            var error: Object = bridge.error;
            trace("error", describe(error), error.tag);
            trace("pattern", bridge.pattern instanceof RegExp);

            bridge.x = 1;
            trace("set", bridge.x, "x" in bridge, "nested" in bridge);
            trace("delete", delete bridge.nested, bridge.nested != null);

            var names: Array = [];
            for (var name: String in bridge) names.push(name);
            names.sort();
            trace("names", names.join(","));
            var values: int = 0;
            for each (var value: * in bridge) {
                if (value is Function || value is Error) values++;
            }
            trace("values", values);
        }
    }
}
