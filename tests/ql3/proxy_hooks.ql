// A Proxy subclass answers the hooks it overrides; every other hook raises
// IllegalOperationError with its own number, whether the access is routed
// through the proxy or the hook is called directly.
package {
    import vantel.utils.Proxy;
    import vantel.utils.vantel_proxy;
    import vantel.errors.IllegalOperationError;

    function nameOf(name: *): String {
        return name is QName ? QName(name).localName : "text " + name;
    }

    // Reads, writes and calls; keeps what it is given.
    class Store extends Proxy {
        public var log: Array = [];
        override vantel_proxy function getProperty(name: *): * {
            if (vantel_proxy::isAttribute(name)) return "attribute " + nameOf(name);
            return "read " + nameOf(name);
        }
        override vantel_proxy function setProperty(name: *, value: *): void {
            log.push(nameOf(name) + "=" + value);
        }
        override vantel_proxy function callProperty(name: *, ...rest): * {
            return "called " + nameOf(name) + " with " + rest.join(",");
        }
    }

    // Has one index to enumerate but answers neither its name nor its value.
    class Indexes extends Proxy {
        override vantel_proxy function nextNameIndex(index: int): int {
            return index < 1 ? index + 1 : 0;
        }
    }

    function attempt(label: String, f: Function): void {
        try {
            f();
            print(label, "returned");
        } catch (e: IllegalOperationError) {
            print(label, e.errorID, e.name);
        }
    }

    var s: Store = new Store();
    var p: * = s;
    print("get:", p.alpha, p[3], p.@id);
    p.beta = 2;
    p[4] = "four";
    print("set:", s.log.join(" "));
    print("call:", p.gamma(1, 2));
    print("isAttribute:", s.vantel_proxy::isAttribute("id"), s.vantel_proxy::isAttribute(new QName("", "id")));

    attempt("in", function (): void { "alpha" in p; });
    attempt("delete", function (): void { delete p.alpha; });
    attempt("descendants", function (): void { p..alpha; });
    attempt("for-in", function (): void { for (var k: * in p) {} });
    attempt("for-each", function (): void { for each (var v: * in p) {} });
    var n: * = new Indexes();
    attempt("nextName", function (): void { for (var k: * in n) {} });
    attempt("nextValue", function (): void { for each (var v: * in n) {} });
    attempt("default get", function (): void { n.alpha; });
    attempt("default set", function (): void { n.alpha = 1; });
    attempt("default call", function (): void { n.alpha(); });
    attempt("direct getProperty", function (): void { Indexes(n).vantel_proxy::getProperty("alpha"); });
    attempt("direct hasProperty", function (): void { s.vantel_proxy::hasProperty("alpha"); });
    attempt("direct nextValue", function (): void { s.vantel_proxy::nextValue(1); });
    attempt("direct nextName", function (): void { s.vantel_proxy::nextName(1); });
    attempt("direct getDescendants", function (): void { s.vantel_proxy::getDescendants("alpha"); });
    attempt("direct deleteProperty", function (): void { s.vantel_proxy::deleteProperty("alpha"); });
}
