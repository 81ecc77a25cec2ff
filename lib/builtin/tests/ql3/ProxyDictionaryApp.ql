// Proxy subclasses with some hooks overridden and dictionaries, run over the
// builtin block; each case notes "name=value;" in out for the test to read.
package {
    import vantel.utils.Proxy;
    import vantel.utils.Dictionary;
    import vantel.utils.vantel_proxy;
    import vantel.errors.IllegalOperationError;

    // Answers reads and calls; every other hook keeps its default.
    // What a hook's name argument is: names arrive as QName objects,
    // indexes as their text.
    function local(name: *): String {
        return name is QName ? "QName" : "text " + name;
    }

    public class Reader extends Proxy {
        override vantel_proxy function getProperty(name: *): * {
            if (vantel_proxy::isAttribute(name)) return "attr " + local(name);
            return "got " + local(name);
        }
        override vantel_proxy function callProperty(name: *, ...rest): * {
            return "called " + local(name) + "/" + rest.length;
        }
    }

    // Has one enumerable index but neither its name nor its value.
    public class Counting extends Proxy {
        override vantel_proxy function nextNameIndex(index: int): int {
            return index < 1 ? index + 1 : 0;
        }
    }

    public var out: String = "";
    // Cases that raise an error: the test calls each and checks what it raised.
    public var checks: Object = {};
    public var weak: Dictionary = null;
    public var strong: Dictionary = null;

    function note(key: String, value: *): void {
        out += key + "=" + value + ";";
    }

    var r: Reader = new Reader();
    var o: * = r;
    note("get", o.foo);
    note("getIndex", o[3]);
    note("call", o.bar(1, 2));
    note("attr", o.@id);
    note("isAttributePlain", r.vantel_proxy::isAttribute("id"));
    checks.throwError = function (): void { Error.throwError(IllegalOperationError, 2088); };
    checks.set = function (): void { o.x = 1; };
    checks.has = function (): void { "x" in o; };
    checks.delete = function (): void { delete o.x; };
    checks.descendants = function (): void { o..x; };
    checks.forIn = function (): void { for (var k in o) {} };
    checks.directSet = function (): void { r.vantel_proxy::setProperty("x", 1); };
    checks.directNextValue = function (): void { r.vantel_proxy::nextValue(1); };
    var c: * = new Counting();
    checks.forInName = function (): void { for (var k in c) {} };
    checks.forEachValue = function (): void { for each (var v in c) {} };
    checks.getDefault = function (): void { c.foo; };
    checks.callDefault = function (): void { c.foo(); };

    strong = new Dictionary();
    weak = new Dictionary(true);
    note("dictionaryJSON", strong.toJSON("x"));
    var names: int = 0;
    for (var p in Dictionary.prototype) names++;
    note("prototypeNames", names);
}
