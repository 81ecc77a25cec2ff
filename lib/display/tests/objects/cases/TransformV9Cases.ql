package {
    import vantel.display.Sprite;
    import vantel.geom.Matrix;

    // Content of version 9 cannot make an object 3D through a null matrix.
    public class TransformV9Cases {
        public static function main(): void {
            var s: Sprite = new Sprite();
            s.x = 12;
            try {
                s.transform.matrix = null;
                trace("null matrix: no error");
            } catch (e: Error) {
                trace("null matrix: " + e.errorID + " " + e.name);
            }
            trace("still 2D " + s.transform.matrix);
        }
    }
}
