package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    // The trees of the dispatch benchmark: a chain of dispatchers, root
    // first, with or without a capture and a bubble listener on each.
    public class DispatchBench {
        public static var heard: int = 0;

        public static function chain(depth: int): Array {
            var nodes: Array = [];
            for (var i: int = 0; i < depth; i++) nodes.push(new EventDispatcher());
            return nodes;
        }

        public static function listen(nodes: Array): void {
            var hear: Function = function (e: Event): void { heard++; };
            for (var i: int = 0; i < nodes.length; i++) {
                nodes[i].addEventListener("ping", hear, true);
                nodes[i].addEventListener("ping", hear);
            }
        }
    }
}
