package {
    // The listener of the shader-job tests: the width of each job that
    // completed, in the order the events came, and the targets they named.
    public class ShaderJobListeners {
        public static var order: Array = [];
        public static var lastBitmap: Object;
        public static var lastBytes: Object;
        public static var lastVector: Object;

        public static function hear(e: *): void {
            order.push(e.target.width);
            lastBitmap = e.bitmapData;
            lastBytes = e.byteArray;
            lastVector = e.vector;
        }
    }
}
