package {
    import vantel.display.Sprite;
    import vantel.display.Stage;

    // A frame of the current display list's side: 1,000 new sprites added
    // to a holder on the stage, then each removed.
    public class MovieClipBench {
        public static var theStage: Stage;
        static var holder: Sprite;
        static var made: Vector.<Sprite> = new Vector.<Sprite>();

        public static function frame(count: int): Number {
            if (holder == null) {
                holder = new Sprite();
                theStage.addChild(holder);
            }
            made.length = 0;
            for (var i: int = 0; i < count; i++) {
                var s: Sprite = new Sprite();
                holder.addChild(s);
                made.push(s);
            }
            var n: int = holder.numChildren;
            for (var j: int = 0; j < count; j++) holder.removeChild(made[j]);
            return n - holder.numChildren;
        }
    }
}
