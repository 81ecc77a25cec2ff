// What each worker of the shared byte-array cases runs: role 0 grows,
// shrinks and clears the array, role 1 swaps its length, the others grow it
// back to 64 bytes when it is shorter and put 7 into its first words with
// compare-and-swap, reading each word back the same way (the workers share
// the bytes, so they touch them atomically). Every word is 0 or 7, so any
// other value seen is storage that was freed or moved under the worker; the
// count of those is the answer.
package {
    import vantel.utils.ByteArray;

    public var result: String = "loaded";

    public function work(bytes: ByteArray, role: int, rounds: int): int {
        var odd: int = 0;
        for (var r: int = 0; r < rounds; r++) {
            if (role == 0) {
                bytes.length = 64 + (r % 7) * 2048;
                if (r % 5 == 0) bytes.clear();
            } else if (role == 1) {
                var n: int = int(bytes.length);
                bytes.atomicCompareAndSwapLength(n, n < 4096 ? 8192 + (r % 3) * 1024 : 16);
            } else {
                for (var i: int = 0; i < 64; i += 4) {
                    try {
                        if (int(bytes.length) < 64) bytes.length = 64;
                        var was: int = bytes.atomicCompareAndSwapIntAt(i, 0, 7);
                        if (was != 0 && was != 7) odd++;
                        var now: int = bytes.atomicCompareAndSwapIntAt(i, -1, -1);
                        if (now != 0 && now != 7) odd++;
                    } catch (e: RangeError) {
                        // Shortened by another worker between the two steps.
                    }
                }
            }
        }
        return odd;
    }

    public function resize(bytes: ByteArray, length: int): int {
        bytes.length = length;
        return int(bytes.length);
    }
}
