package {
    // Listeners of the menu tests: each records the event's current target
    // and target in order; one stops the event's propagation.
    public class MenuListeners {
        public static var currentTargets: Array = [];
        public static var targets: Array = [];
        public static var types: Array = [];

        public static function reset(): void {
            currentTargets = [];
            targets = [];
            types = [];
        }

        public static function hear(e: *): void {
            currentTargets.push(e.currentTarget);
            targets.push(e.target);
            types.push(e.type);
        }

        public static function stop(e: *): void {
            hear(e);
            e.stopPropagation();
            e.preventDefault();
        }
    }
}
