package {
    import vantel.display.Sprite;
    import vantel.display.Stage;

    // 1,000 sprites on the stage whose x and y a frame reads and sets.
    public class SpriteBench {
        public static var theStage: Stage;
        static var sprites: Vector.<Sprite> = new Vector.<Sprite>();
        static var step: int = 0;

        public static function prepare(count: int): Number {
            while (sprites.length < count) {
                var s: Sprite = new Sprite();
                s.x = sprites.length % 100;
                s.y = sprites.length % 70;
                theStage.addChild(s);
                sprites.push(s);
            }
            return sprites.length;
        }

        // One frame: every sprite's x and y read once and set once.
        public static function frame(count: int): Number {
            step = 1 - step;
            var d: int = step * 2 - 1;
            for (var i: int = 0; i < count; i++) {
                var s: Sprite = sprites[i];
                s.x = s.x + d;
                s.y = s.y - d;
            }
            return sprites[0].x;
        }
    }
}
