package {
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.display.Stage;
    import vantel.geom.Point;

    public class TreeBench {
        public static var theStage: Stage;
        static var box: Sprite = new Sprite();
        static var kids: Array = [];
        static var crowd: Sprite;

        // Makes count sprites once; the add and remove runs reuse them.
        public static function prepare(count: int): Number {
            while (kids.length < count) kids.push(new Sprite());
            return kids.length;
        }

        public static function addAll(count: int): Number {
            for (var i: int = 0; i < count; i++) box.addChild(kids[i]);
            return box.numChildren;
        }

        public static function removeAll(count: int): Number {
            for (var i: int = 0; i < count; i++) box.removeChild(kids[i]);
            return box.numChildren;
        }

        // count shapes on the stage in one container, then the query.
        public static function crowdOf(count: int): Number {
            crowd = new Sprite();
            for (var i: int = 0; i < count; i++) {
                var s: Shape = new Shape();
                s.x = i % 100;
                crowd.addChild(s);
            }
            theStage.addChild(crowd);
            return crowd.numChildren;
        }

        // count queries, so that one entry into the player carries many.
        public static function under(count: int): Number {
            var found: int = 0;
            for (var i: int = 0; i < count; i++) found += crowd.getObjectsUnderPoint(new Point(50.5, 1)).length;
            return found;
        }
    }
}
