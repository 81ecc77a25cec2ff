// Bytes from the platform's secure generator.
package vantel.crypto {
    import vantel.utils.ByteArray;

    [API("674")]
    [native("::player::VantelCryptoScript::generateRandomBytes")]
    public native function generateRandomBytes(count: uint): ByteArray;
}
