// What each worker of the shared byte-array cases runs: role 0 grows,
// shrinks and clears the array, role 1 swaps its length, the others write 7
// into its first bytes (growing it when it is shorter) and read them back.
// Every byte is 0 or 7, so any other value read is storage that was freed
// or moved under the reader; the count of those is the answer.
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
                for (var i: int = 0; i < 64; i++) {
                    bytes[i] = 7;
                    var v: int = bytes[i];
                    if (v != 0 && v != 7) odd++;
                }
                for (var j: int = 0; j < 64; j++) {
                    var k: int = int(bytes.length) - 1 - j;
                    if (k < 0) break;
                    var w: int = bytes[k];
                    if (w != 0 && w != 7) odd++;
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
