package {
    import vantel.crypto.generateRandomBytes;
    import vantel.utils.ByteArray;

    public class RandomBytesCases {
        public static function main(): void {
            trace(generateRandomBytes(0));
            var a: ByteArray = generateRandomBytes(1024);
            var b: ByteArray = generateRandomBytes(1024);
            trace(a.length, a.position, b.length);
            var same: Boolean = true;
            for (var i: int = 0; i < 1024; i++) if (a[i] != b[i]) same = false;
            trace("two calls differ", !same);
            trace(generateRandomBytes(1).length);
            try {
                generateRandomBytes(1025);
            } catch (e: Error) {
                trace(e.errorID);
            }
        }
    }
}
