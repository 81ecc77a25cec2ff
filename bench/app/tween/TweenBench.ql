package {
    import velmora.Driftline;

    // The tweens of the tween benchmark: count plain objects, each slid by
    // one tween of x and y that lasts far longer than any run, timed in
    // frames so that every frame event moves them.
    public class TweenBench {
        public static var targets: Array = [];

        public static function start(count: int): void {
            for (var i: int = 0; i < count; i++) {
                var target: Object = {x: i, y: 0};
                targets.push(target);
                Driftline.to(target, 1e9, {x: i + 100, y: 50, useFrames: true});
            }
        }

        // What the first and the last target have moved so far.
        public static function moved(): Number {
            return targets[0].x + targets[targets.length - 1].y - (targets.length - 1);
        }

        public static function stopAll(): void {
            for (var i: int = 0; i < targets.length; i++)
                Driftline.killTweensOf(targets[i]);
            targets = [];
        }
    }
}
