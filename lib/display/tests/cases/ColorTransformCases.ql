package {
    import vantel.geom.ColorTransform;

    public class ColorTransformCases {
        static function withRed(offset: Number): ColorTransform {
            return new ColorTransform(1, 1, 1, 1, offset, 0, 0, 0);
        }

        public static function main(): void {
            var t: ColorTransform = new ColorTransform();
            trace(t, t.color);
            t = new ColorTransform(0.5, 0.25, 2, 0.75, 10, 20, 30, 40);
            t.color = 0x80123456;
            trace("set color", t, t.color);
            trace("color", withRed(255.9).color, withRed(256).color, withRed(-1).color, withRed(NaN).color,
                  withRed(Infinity).color, new ColorTransform(1, 1, 1, 1, 1, 300, -2.5, 0).color);
            var c: ColorTransform = new ColorTransform(2, 2, 2, 1, 10, 10, 10, 0);
            c.concat(new ColorTransform(0.5, 0.5, 0.5, 1, 1, 1, 1, 0));
            trace("concat", c);
            c = new ColorTransform(1, 2, 3, 4, 5, 6, 7, 8);
            c.concat(new ColorTransform(0.5, 0.25, -1, 0.125, -10, 20, 0.5, 100));
            trace("concat channels", c);
            c.concat(c);
            trace("concat itself", c);
            var unclamped: ColorTransform = new ColorTransform(-3, 1e9, NaN, 1, -1000, 1000, 0.1, -0);
            trace("unclamped", unclamped);
            try {
                c.concat(null);
                trace("no error");
            } catch (e: Error) {
                trace("null", e.errorID);
            }
        }
    }
}
