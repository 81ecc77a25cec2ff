package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    // The root is content of another site: the path ends below it, so its
    // listeners hear nothing of the leaf's events.
    public class ForeignAncestor {
        public static const foreignNodes: int = 1;
        public static var log: Array = [];

        public static function build(): Array {
            return [new EventDispatcher(), new EventDispatcher(), new EventDispatcher()];
        }

        public static function run(nodes: Array): void {
            var names: Array = ["root", "mid", "leaf"];
            for (var i: int = 0; i < 3; i++) {
                var hear: Function = function (tag: String): Function {
                    return function (e: Event): void { log.push(tag + ":" + e.eventPhase); };
                };
                nodes[i].addEventListener("go", hear(names[i] + "-capture"), true);
                nodes[i].addEventListener("go", hear(names[i]));
            }
            nodes[0].addEventListener("rootOnly", hear("root"));
            nodes[2].dispatchEvent(new Event("go", true));
            trace("from leaf: " + log.join(" "));
            log = [];
            trace("willTrigger of a root-only type:", nodes[2].willTrigger("rootOnly"));
            nodes[0].dispatchEvent(new Event("go", true));
            trace("from root: " + log.join(" "));
        }
    }
}
