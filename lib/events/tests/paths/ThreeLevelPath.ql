package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    // root > mid > leaf: capture from the root down, the target, then
    // bubbling back up; the stop flags end the walk after their node.
    public class ThreeLevelPath {
        public static var log: Array = [];
        public static var names: Array = ["root", "mid", "leaf"];

        public static function build(): Array {
            return [new EventDispatcher(), new EventDispatcher(), new EventDispatcher()];
        }

        private static function nameOf(nodes: Array, o: Object): String {
            var i: int = nodes.indexOf(o);
            return i < 0 ? "?" : names[i];
        }

        public static function run(nodes: Array): void {
            for (var i: int = 0; i < 3; i++) {
                var own: String = names[i];
                var hear: Function = function (tag: String): Function {
                    return function (e: Event): void {
                        log.push(tag + ":" + e.eventPhase + ":" + nameOf(nodes, e.currentTarget) + ">" + nameOf(nodes, e.target));
                    };
                };
                nodes[i].addEventListener("go", hear(own + "-capture"), true);
                nodes[i].addEventListener("go", hear(own + "-bubble"));
            }
            var leaf: EventDispatcher = nodes[2];
            leaf.dispatchEvent(new Event("go", true));
            flush("bubbling");
            leaf.dispatchEvent(new Event("go"));
            flush("not bubbling");
            nodes[1].dispatchEvent(new Event("go", true));
            flush("from mid");

            var stopper: Function = function (e: Event): void {
                log.push("stop");
                e.stopPropagation();
            };
            nodes[1].addEventListener("go", stopper, true);
            leaf.dispatchEvent(new Event("go", true));
            flush("stopPropagation at mid");
            nodes[1].removeEventListener("go", stopper, true);
            var immediate: Function = function (e: Event): void {
                log.push("immediate");
                e.stopImmediatePropagation();
            };
            nodes[1].addEventListener("go", immediate, true, 10);
            leaf.dispatchEvent(new Event("go", true));
            flush("stopImmediatePropagation at mid");
            nodes[1].removeEventListener("go", immediate, true);

            nodes[0].addEventListener("rootOnly", stopper);
            trace("willTrigger:", leaf.willTrigger("rootOnly"), "has:", leaf.hasEventListener("rootOnly"),
                  "nobody:", leaf.willTrigger("none"));
            var e: Event = new Event("go", true, true);
            nodes[0].addEventListener("go", function (ev: Event): void { ev.preventDefault(); });
            trace("prevented:", leaf.dispatchEvent(e), "left at", e.eventPhase, nameOf(nodes, e.currentTarget));
            log = [];
        }

        private static function flush(title: String): void {
            trace(title + ": " + log.join(" "));
            log = [];
        }
    }
}
