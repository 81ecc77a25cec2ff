package {
    // 100,000 objects made in one loop, kept until the next round.
    public class AllocationBench {
        static var kept: Array;

        public static function make(count: int): Number {
            var made: Array = new Array(count);
            for (var i: int = 0; i < count; i++) made[i] = new AllocatedThing(i);
            kept = made;
            return made.length;
        }
    }
}
