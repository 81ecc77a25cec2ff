package {
    import vantel.geom.Point;

    public class PointCases {
        public static function main(): void {
            trace(new Point(), new Point(0, 0.5));
            trace(new Point(3, 4).length);
        }
    }
}
