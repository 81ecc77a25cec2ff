package {
    [native(cls="TallyClass", instance="TallyObject", methods="auto", construct="override")]
    public class Tally {
        public native function bump(by:int):int;
        public native function label(prefix:String, n:Number):String;
        public native function reset():void;
        public native static function twice(n:Number):Number;

        public function plain(by:int):int {
            return by + 1;
        }
    }
}
