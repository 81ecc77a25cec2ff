// The network and security classes this platform does not offer, and the
// value classes beside them: the resolver's one "error" 2014 during
// lookup, the records' and interfaces' defaults and unchecked values,
// NetworkInfo refused, the signature validator's settings read back with
// every status "unknown", and the vocabularies.
package {
    import vantel.display.Sprite;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.net.IPVersion;
    import vantel.net.InterfaceAddress;
    import vantel.net.NetworkInfo;
    import vantel.net.NetworkInterface;
    import vantel.net.dns.ARecord;
    import vantel.net.dns.DNSResolver;
    import vantel.net.dns.SRVRecord;
    import vantel.security.CertificateStatus;
    import vantel.security.RevocationCheckSettings;
    import vantel.security.SignatureStatus;
    import vantel.security.XMLSignatureValidator;

    public class Main extends Sprite {
        public function Main() {
            var resolver:DNSResolver = new DNSResolver();
            var errors:Array = [];
            resolver.addEventListener(ErrorEvent.ERROR, function(e:ErrorEvent):void {
                errors.push(e.type + " " + e.errorID + " " + e.text);
            });
            resolver.lookup(null, null);
            trace("resolver: supported " + DNSResolver.isSupported + ", during lookup " + errors.join("; "));

            var a:ARecord = new ARecord();
            trace("ARecord: '" + a.name + "' '" + a.address + "' " + a.ttl + " " + String(a));
            a.name = null;
            a.ttl = -5;
            trace("ARecord set: " + a.name + " " + a.ttl);
            var srv:SRVRecord = new SRVRecord();
            trace("SRVRecord: " + srv.priority + " " + srv.weight + " " + srv.port + " '" + srv.target + "'");
            srv.port = 70000;
            trace("SRVRecord port " + srv.port);

            trace("NetworkInfo: supported " + NetworkInfo.isSupported + ", networkInfo " + NetworkInfo.networkInfo);
            try {
                new NetworkInfo();
            } catch (error:ArgumentError) {
                trace("new NetworkInfo: " + error.errorID);
            }
            var address:InterfaceAddress = new InterfaceAddress();
            trace("InterfaceAddress: '" + address.address + "' " + address.prefixLength + " " + address.ipVersion);
            var network:NetworkInterface = new NetworkInterface();
            trace("NetworkInterface: " + network.mtu + " " + network.active + " " + network.addresses + " " +
                  network.parent + " " + network.subInterfaces);
            trace("IPv6 " + IPVersion.IPV6);

            var validator:XMLSignatureValidator = new XMLSignatureValidator();
            trace("validator: supported " + XMLSignatureValidator.isSupported + ", " + validator.useSystemTrustStore +
                  " " + validator.revocationCheckSetting + " " + validator.referencesValidationSetting + " " +
                  validator.uriDereferencer);
            validator.useSystemTrustStore = true;
            validator.revocationCheckSetting = "sometimes";
            validator.referencesValidationSetting = "never";
            var events:int = 0;
            for each (var type:String in [Event.COMPLETE, ErrorEvent.ERROR])
                validator.addEventListener(type, function(e:Event):void {
                    events++;
                });
            validator.verify(<Signature/>);
            trace("validator after verify: " + validator.useSystemTrustStore + " " + validator.revocationCheckSetting +
                  " " + validator.referencesValidationSetting + ", " + validator.referencesStatus + " " +
                  validator.digestStatus + " " + validator.identityStatus + " " + validator.validityStatus + ", events " +
                  events + ", signer " + validator.signerCN);
            trace("REQUIRED_IF_AVAILABLE " + RevocationCheckSettings.REQUIRED_IF_AVAILABLE + ", unknown " +
                  (CertificateStatus.UNKNOWN == SignatureStatus.UNKNOWN) + ", invalid " +
                  (CertificateStatus.INVALID == SignatureStatus.INVALID));
        }
    }
}
