package vantel.net {
    import vantel.utils.ByteArray;

    // The text that describes a peer-to-peer group: "G:" and a run of
    // options written as lower-case hexadecimal digits (a length, a code,
    // the value). The identifying part (capabilities, password hashes, the
    // name) ends with the empty option "00"; the IP-multicast addresses and
    // bootstrap peers follow, and the passwords themselves only in the text
    // with authorizations. Every slot holds complete, encoded options or "".
    [native(cls="GroupspecClass", instance="GroupspecObject", gc="exact", methods="auto")]
    public class GroupSpecifier {
        private var m_routing: String;
        private var m_multicast: String;
        private var m_objectReplication: String;
        private var m_posting: String;
        private var m_publishAuthHash: String;
        private var m_postingAuthHash: String;
        private var m_ipMulticastAddresses: String;
        private var m_bootstrapPeers: String;
        private var m_openServerChannel: String;
        private var m_disablePeerToPeer: String;
        private var m_tag: String;
        private var m_unique: String;
        private var m_publishAuth: String;
        private var m_postingAuth: String;
        private var m_ipMulticastMemberUpdates: String;
        private var m_minGroupspecVersion: int;

        public function GroupSpecifier(name: String) {
            if (name == null || name == "") throw new ArgumentError("Name can not be empty");
            m_tag = toOption(0x0e, byteArrayToHex(stringToBytes(name)));
            m_unique = "";
            routingEnabled = false;
            multicastEnabled = false;
            objectReplicationEnabled = false;
            postingEnabled = false;
            setPublishPassword(null, null);
            setPostingPassword(null, null);
            clearIPMulticastAddresses();
            clearBootstrapPeers();
            serverChannelEnabled = false;
            peerToPeerDisabled = false;
            ipMulticastMemberUpdatesEnabled = false;
            m_minGroupspecVersion = qvfVersion >= 18 ? 2 : 1;
        }

        // ---- Capabilities
        public function get routingEnabled(): Boolean {
            return m_routing != "";
        }
        public function set routingEnabled(enabled: Boolean): void {
            m_routing = enabled ? "0100" : "";
        }
        public function get multicastEnabled(): Boolean {
            return m_multicast != "";
        }
        public function set multicastEnabled(enabled: Boolean): void {
            m_multicast = enabled ? "0101" : "";
        }
        public function get objectReplicationEnabled(): Boolean {
            return m_objectReplication != "";
        }
        public function set objectReplicationEnabled(enabled: Boolean): void {
            m_objectReplication = enabled ? "0102" : "";
        }
        public function get postingEnabled(): Boolean {
            return m_posting != "";
        }
        public function set postingEnabled(enabled: Boolean): void {
            m_posting = enabled ? "0103" : "";
        }
        public function get peerToPeerDisabled(): Boolean {
            return m_disablePeerToPeer != "";
        }
        public function set peerToPeerDisabled(disabled: Boolean): void {
            m_disablePeerToPeer = disabled ? "010d" : "";
        }
        public function get ipMulticastMemberUpdatesEnabled(): Boolean {
            return m_ipMulticastMemberUpdates != "";
        }
        public function set ipMulticastMemberUpdatesEnabled(enabled: Boolean): void {
            m_ipMulticastMemberUpdates = enabled ? "011b" : "";
        }
        public function get serverChannelEnabled(): Boolean {
            return m_openServerChannel != "";
        }
        public function set serverChannelEnabled(enabled: Boolean): void {
            m_openServerChannel = enabled ? "010c" : "";
        }

        public function makeUnique(): void {
            m_unique = toOption(0x0e, GetCryptoRandomString(32));
        }

        // ---- Passwords: the identifying part carries only the hash.
        public function setPublishPassword(password: String = null, salt: String = null): void {
            if (password == null || password == "") {
                m_publishAuth = "";
                m_publishAuthHash = "";
                return;
            }
            var bytes: ByteArray = stringToBytes(password);
            bytes.position = 0;
            var auth: String = toOption(0x15, byteArrayToHex(bytes));
            var hash: String = toOption(0x05, SaltedSHA256(salt, bytes));
            m_publishAuth = auth;
            m_publishAuthHash = hash;
        }
        public function setPostingPassword(password: String = null, salt: String = null): void {
            if (password == null || password == "") {
                m_postingAuth = "";
                m_postingAuthHash = "";
                return;
            }
            var bytes: ByteArray = stringToBytes(password);
            bytes.position = 0;
            var auth: String = toOption(0x17, byteArrayToHex(bytes));
            var hash: String = toOption(0x07, SaltedSHA256(salt, bytes));
            m_postingAuth = auth;
            m_postingAuthHash = hash;
        }

        public function addBootstrapPeer(peerID: String): void {
            m_bootstrapPeers += toOption(0x0b, peerID);
        }
        public function addIPMulticastAddress(address: String, port: * = null, source: String = null): void {
            m_ipMulticastAddresses += encodeIPMulticastAddress(address, port, source);
        }

        // ---- The texts
        public function toString(): String {
            return groupspecWithAuthorizations();
        }
        public function groupspecWithoutAuthorizations(): String {
            var text: String = "G:";
            var version: int = minGroupspecVersion;
            if (version > 1) text += toOption(0x7f, vlu(version));
            text += m_routing + m_multicast + m_objectReplication + m_posting + m_publishAuthHash +
                    m_postingAuthHash + m_openServerChannel + m_disablePeerToPeer + m_tag + m_unique +
                    m_ipMulticastMemberUpdates;
            return text + "00" + groupspecExtras();
        }
        public function groupspecWithAuthorizations(): String {
            return groupspecWithoutAuthorizations() + authorizations();
        }
        public function authorizations(): String {
            return m_publishAuth + m_postingAuth;
        }

        [API("684")]
        public function get minGroupspecVersion(): int {
            return m_minGroupspecVersion;
        }
        [API("684")]
        public function set minGroupspecVersion(version: int): void {
            m_minGroupspecVersion = version > 1 ? version : 1;
        }

        private function groupspecExtras(): String {
            return m_ipMulticastAddresses + m_bootstrapPeers;
        }
        private function clearIPMulticastAddresses(): void {
            m_ipMulticastAddresses = "";
        }
        private function clearBootstrapPeers(): void {
            m_bootstrapPeers = "";
        }
        private native function get qvfVersion(): int;

        // ---- Static encoders
        public static function encodePostingAuthorization(password: String): String {
            return toOption(0x17, byteArrayToHex(stringToBytes(password)));
        }
        public static function encodePublishAuthorization(password: String): String {
            return toOption(0x15, byteArrayToHex(stringToBytes(password)));
        }
        public static function encodeIPMulticastAddressSpec(address: String, port: * = null, source: String = null): String {
            return encodeIPMulticastAddress(address, port, source);
        }
        public static function encodeBootstrapPeerIDSpec(peerID: String): String {
            return toOption(0x0b, peerID);
        }
        [API("684")]
        public static function get maxSupportedGroupspecVersion(): int {
            return 2;
        }

        // Without a salt the digest of the password; with one the salt's
        // bytes in hexadecimal, then the digest of salt and password.
        private static function SaltedSHA256(salt: String, data: ByteArray): String {
            if (salt == null || salt == "") return SHA256(data);
            var s: ByteArray = stringToBytes(salt);
            var h: String = byteArrayToHex(s);
            s.writeBytes(data, 0, data.length);
            s.position = 0;
            return h + SHA256(s);
        }

        // An IPv6 group address when that parser takes it (its errors are
        // dropped), else IPv4; the source in the group's family, without
        // its port bytes.
        private static function encodeIPMulticastAddress(address: String, port: *, source: String): String {
            var val: String;
            var is6: Boolean = false;
            try {
                val = inet_ptohex6(address, port);
                is6 = true;
            } catch (e: Error) {
                val = inet_ptohex4(address, port);
            }
            if (source != null && source != "") {
                var s: String = is6 ? inet_ptohex6(source, 0) : inet_ptohex4(source, 0);
                val += s.substr(0, s.length - 4);
            }
            return toOption(0x0a, val);
        }

        private static function hexByte(n: uint): String {
            if (n > 255) throw new RangeError();
            return (n < 16 ? "0" : "") + n.toString(16);
        }

        // 7-bit groups, most significant first; all but the last have 0x80.
        private static function vlu(n: uint): String {
            var text: String = hexByte(n & 0x7f);
            n = n >>> 7;
            while (n != 0) {
                text = hexByte((n & 0x7f) | 0x80) + text;
                n = n >>> 7;
            }
            return text;
        }

        // The length counts the bytes of code and value: an odd digit count
        // loses its half byte.
        private static function toOption(code: uint, value: String): String {
            var body: String = vlu(code) + value;
            return vlu(uint(body.length / 2)) + body;
        }

        private static function byteArrayToHex(b: ByteArray): String {
            var text: String = "";
            for (var i: uint = 0; i < b.length; i++) text += hexByte(b[i]);
            return text;
        }

        private static function stringToBytes(s: String): ByteArray {
            var b: ByteArray = new ByteArray();
            b.writeUTFBytes(s);
            return b;
        }

        private static function inet_ptohex4(address: String, port: * = null): String {
            var patterns: Array;
            var p: int = 0;
            var portInText: Boolean = port === null || port === undefined;
            if (portInText) {
                patterns = [/\[(\d+)\.(\d+)\.(\d+)\.(\d+)\]:(\d+)/, /(\d+)\.(\d+)\.(\d+)\.(\d+):(\d+)/];
            } else {
                p = int(port);
                patterns = [/\[(\d+)\.(\d+)\.(\d+)\.(\d+)\]/, /(\d+)\.(\d+)\.(\d+)\.(\d+)/];
            }
            var m: Array = patterns[0].exec(address);
            if (m == null) m = patterns[1].exec(address);
            if (m == null) throw new ArgumentError("Invalid address");
            if (portInText) p = int(m[5]);
            return hexByte(int(m[1])) + hexByte(int(m[2])) + hexByte(int(m[3])) + hexByte(int(m[4])) +
                   hexByte(int(p / 256)) + hexByte(p & 255);
        }

        private static function inet_ptohex6(address: String, port: * = null): String {
            var tokens: Array = address.match(/(::)|([:\[\]])|(\d+\.\d+\.\d+\.\d+)|([0-9a-fA-F]+)/g);
            if (tokens == null || tokens.length == 0) throw new ArgumentError();
            var head: String = "";
            var tail: String = "";
            var closed: Boolean = false;
            var doubleColon: Boolean = false;
            var colon: Boolean = false;
            var quad: RegExp = /(\d+)\.(\d+)\.(\d+)\.(\d+)/;
            for each (var token: String in tokens) {
                if (token == "]") {
                    closed = true;
                } else if (token == "::") {
                    if (doubleColon) throw new RangeError();
                    doubleColon = true;
                    colon = true;
                } else if (token == ":") {
                    colon = true;
                } else if (token == "[") {
                    // nothing
                } else if (closed) {
                    if (port) throw new ArgumentError();
                    port = token;
                } else {
                    var q: Array = quad.exec(token);
                    if (q != null) {
                        if (!colon || !(doubleColon || head.length == 24)) throw new ArgumentError();
                        tail += hexByte(int(q[1])) + hexByte(int(q[2])) + hexByte(int(q[3])) + hexByte(int(q[4]));
                        closed = true;
                    } else {
                        var group: int = int(parseInt(token, 16));
                        if (group > 0xFFFF) throw new RangeError();
                        var bytes: String = hexByte(int(group / 256)) + hexByte(group & 255);
                        if (doubleColon)
                            tail += bytes;
                        else
                            head += bytes;
                    }
                }
            }
            if (!colon) throw new ArgumentError();
            if (head.length + tail.length > 32) throw new RangeError();
            while (head.length + tail.length < 32) head += "0";
            if (port === null || port === undefined) throw new ArgumentError();
            var p: int = int(port);
            if (p < 0 || p > 65535) throw new RangeError();
            return head + tail + hexByte(int(p / 256)) + hexByte(p & 255);
        }

        private static function SHA256(data: ByteArray): String {
            return calcSHA256Digest(data);
        }
        private static native function calcSHA256Digest(data: ByteArray): String;
        private static native function GetCryptoRandomString(count: uint): String;
    }
}
