// GroupSpecifier's text at content version 17: the name's tag option, the
// capabilities and where they go, the password options and their hashes
// (the hash lines are checked against Python's hashlib by
// net_groupspecifier_check.py), the IP-multicast address forms and their
// errors, bootstrap peers, makeUnique, and the static encoders.
package {
    import vantel.display.Sprite;
    import vantel.net.GroupSpecifier;

    public class Main extends Sprite {
        private function attempt(label: String, work: Function): void {
            try {
                trace(label + ": " + work());
            } catch (e: Error) {
                trace(label + ": " + e.name + (e.message ? " \"" + e.message + "\"" : "") +
                      (e.errorID ? " " + e.errorID : ""));
            }
        }

        public function Main() {
            var g: GroupSpecifier = new GroupSpecifier("a");
            trace("new: " + g.groupspecWithoutAuthorizations() + " version " + g.minGroupspecVersion +
                  " max " + GroupSpecifier.maxSupportedGroupspecVersion);
            g.minGroupspecVersion = 0;
            trace("minGroupspecVersion 0: " + g.minGroupspecVersion);
            g.minGroupspecVersion = -5;
            trace("minGroupspecVersion -5: " + g.minGroupspecVersion);
            g.routingEnabled = true;
            trace("routing: " + g.groupspecWithoutAuthorizations() + " " + g.routingEnabled);
            g.minGroupspecVersion = 2;
            trace("routing at version 2: " + g.groupspecWithoutAuthorizations());
            g.routingEnabled = false;
            g.minGroupspecVersion = 1;
            trace("routing off: " + g.groupspecWithoutAuthorizations());
            var flags: GroupSpecifier = new GroupSpecifier("a");
            flags.multicastEnabled = true;
            flags.objectReplicationEnabled = true;
            flags.postingEnabled = true;
            flags.serverChannelEnabled = true;
            flags.peerToPeerDisabled = true;
            flags.ipMulticastMemberUpdatesEnabled = true;
            trace("all flags: " + flags.groupspecWithoutAuthorizations());
            trace("name of two characters: " + new GroupSpecifier("\u00e9\u4e2d").groupspecWithoutAuthorizations());
            attempt("null name", function(): * { return new GroupSpecifier(null); });
            attempt("empty name", function(): * { return new GroupSpecifier(""); });

            // Passwords: the identifying part holds the hash only.
            var p: GroupSpecifier = new GroupSpecifier("a");
            p.setPublishPassword("secret");
            trace("publish: " + p.groupspecWithoutAuthorizations());
            trace("publish authorizations: " + p.authorizations());
            trace("hash secret: " + p.groupspecWithoutAuthorizations().substr(6, 64));
            p.setPublishPassword("secret", "abc");
            trace("salted: " + p.groupspecWithoutAuthorizations());
            trace("hash abc+secret: " + p.groupspecWithoutAuthorizations().substr(12, 64));
            p.setPostingPassword("p\u00e4ss");
            trace("posting: " + p.groupspecWithAuthorizations());
            trace("hash p\u00e4ss: " + p.groupspecWithoutAuthorizations().substr(80, 64));
            trace("toString is with authorizations: " + (String(p) == p.groupspecWithAuthorizations()) +
                  ", without + authorizations: " +
                  (p.groupspecWithoutAuthorizations() + p.authorizations() == p.toString()));
            p.setPublishPassword("", "abc");
            p.setPostingPassword(null);
            trace("cleared: " + p.toString());
            trace("encodePublishAuthorization: " + GroupSpecifier.encodePublishAuthorization("secret"));
            trace("encodePostingAuthorization: " + GroupSpecifier.encodePostingAuthorization("secret"));

            // IP-multicast addresses.
            var m: GroupSpecifier = new GroupSpecifier("a");
            m.addIPMulticastAddress("224.0.0.255:30000");
            trace("224.0.0.255:30000: " + m.groupspecWithoutAuthorizations());
            var forms: Array = [
                ["224.0.0.255", 30000, null], ["224.0.0.255", "30000", null], ["[224.0.0.255]:30000", null, null],
                ["224.0.0.255", null, null], ["224.0.0.255:30000", null, "10.1.2.3"], ["[FF0E::1]:30000", null, null],
                ["FF0E::1", 30000, "FE80::2"], ["FF0E::1::2", 30000, null], ["FF0E::1", 30000, "1.2.3.4"],
                ["::ffff:1.2.3.4", 80, null], ["1:2:3:4:5:6:1.2.3.4", 80, null], ["1:2:3:4:5:1.2.3.4", 80, null],
                ["1:2:3", 80, null], ["FF0E::1", null, null], ["FF0E::10000", 80, null], ["FF0E::1", 70000, null],
                ["224.0.0.256", 80, null], ["224.0.0.1", 70000, null], ["[FF0E::1]:30000", 80, null]];
            for each (var f: Array in forms)
                attempt("address " + f.join(" "), function(): * {
                    return GroupSpecifier.encodeIPMulticastAddressSpec(f[0], f[1], f[2]);
                });
            var before: String = m.groupspecWithoutAuthorizations();
            attempt("failed add", function(): * { m.addIPMulticastAddress("nowhere"); });
            trace("failed add kept the text: " + (m.groupspecWithoutAuthorizations() == before));

            // Bootstrap peers follow the addresses, after "00".
            m.addBootstrapPeer("abcdef");
            trace("bootstrap: " + m.groupspecWithoutAuthorizations());
            trace("encodeBootstrapPeerIDSpec: " + GroupSpecifier.encodeBootstrapPeerIDSpec("0123"));

            // makeUnique: a second tag of 32 random bytes, new every call.
            var u: GroupSpecifier = new GroupSpecifier("a");
            u.makeUnique();
            var first: String = u.groupspecWithoutAuthorizations();
            u.makeUnique();
            var second: String = u.groupspecWithoutAuthorizations();
            var shape: RegExp = /^G:020e61210e[0-9a-f]{64}00$/;
            trace("makeUnique: " + shape.test(first) + " " + shape.test(second) + ", differ " + (first != second));
        }
    }
}
