package {
    import vantel.display.DisplayObject;
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.errors.IllegalOperationError;
    import vantel.geom.Rectangle;

    public class SurfaceAndTimelineCases {
        public static var adoptNode: Object = null;

        static function attempt(label: String, f: Function): void {
            try {
                f();
                trace(label + ": no error");
            } catch (e: Error) {
                trace(label + ": " + e.errorID + " " + e.name);
            }
        }

        public static function main(): void {
            // The first object made takes the node the timeline left.
            var placed: Shape = new Shape();
            trace("placed name " + placed.name);
            attempt("placed name null", function(): void { placed.name = null; });
            attempt("placed name set", function(): void { placed.name = "other"; });
            try {
                placed.name = "other";
            } catch (e: IllegalOperationError) {
                trace("an IllegalOperationError: " + e.message);
            }
            trace("placed name still " + placed.name);
            var later: Shape = new Shape();
            later.name = "free";
            trace("script shape renamed " + later.name);

            var s: Sprite = new Sprite();
            trace("scrollRect " + s.scrollRect + " scale9Grid " + s.scale9Grid + " cache " + s.cacheAsBitmap +
                  " background " + s.opaqueBackground);
            s.scrollRect = new Rectangle(0.5, 1.5, 10.4, -3);
            trace("scrollRect whole pixels " + s.scrollRect);
            s.scrollRect = null;
            trace("scrollRect cleared " + s.scrollRect);
            s.scale9Grid = new Rectangle(1.26, 2, 10, 5.5);
            trace("scale9Grid " + s.scale9Grid);
            s.scale9Grid = null;
            trace("scale9Grid cleared " + s.scale9Grid);
            s.cacheAsBitmap = true;
            trace("cache on " + s.cacheAsBitmap);
            s.cacheAsBitmap = false;
            s.opaqueBackground = 0x12345678;
            trace("cache off " + s.cacheAsBitmap + " background " + s.opaqueBackground.toString(16));
            s.opaqueBackground = undefined;
            trace("background cleared " + s.opaqueBackground);
        }
    }
}
