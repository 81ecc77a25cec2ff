// The XML classes' script methods and the type description from script: each
// case is a function whose result the test turns into text.
package {
    public interface Shape {
        function area(): Number;
    }

    public class Base {
        public var count: int;
        public const LABEL: String = "base";

        public function Base(size: int = 0) {}

        public function get size(): int {
            return 1;
        }

        [Marker(kind="plain")]
        public function area(): Number {
            return 0;
        }
    }

    public dynamic class Square extends Base implements Shape {
        public function scale(factor: Number, around: String = "centre"): void {}
    }

    // The cases by name, called one by one by the test (which records the
    // error a case raises), and their names in order.
    public var cases: Object = {};
    public var names: String = "";

    function run(name: String, work: Function): void {
        cases[name] = work;
        names = names + name + "\n";
    }

    function settingsText(s: Object): String {
        return s.ignoreComments + "," + s.ignoreProcessingInstructions + "," + s.ignoreWhitespace + "," +
            s.prettyPrinting + "," + s.prettyIndent;
    }

    run("settings.start", function (): * { return settingsText(XML.settings()); });
    run("settings.indentOnly", function (): * {
        XML.setSettings({prettyIndent: 4.9});
        return settingsText(XML.settings());
    });
    run("settings.wrongType", function (): * {
        XML.setSettings({ignoreComments: "false", prettyPrinting: false});
        return settingsText(XML.settings());
    });
    run("settings.restoreSaved", function (): * {
        var saved: Object = XML.settings();
        XML.ignoreWhitespace = false;
        XML.prettyIndent = 7;
        XML.setSettings(saved);
        return settingsText(XML.settings());
    });
    run("settings.defaultsUnchanged", function (): * {
        return settingsText(XML.defaultSettings()) + "/" + XML.prettyIndent;
    });
    run("settings.noArgument", function (): * {
        XML.setSettings();
        return settingsText(XML.settings());
    });

    var doc: XML = <shop><item id="1" name="pen"/><item id="2" name="ink"><note>blue</note></item></shop>;
    run("xml.length", function (): * { return doc.length() + "," + doc.item[1].length(); });
    run("xml.filter", function (): * { return doc.item.(@id == "2").@name; });
    run("xml.descendants", function (): * { return doc..note.toString(); });
    run("xml.mutate", function (): * {
        var x: XML = doc.copy();
        x.item[0].@id = 5;
        x.appendChild(<item id="3"/>);
        return x.item.length() + "," + x.item[0].@id + "," + doc.item[0].@id;
    });
    run("xml.print", function (): * { return <a><b>t</b></a>.toXMLString(); });
    run("xml.valueOf", function (): * { return doc.valueOf() === doc; });
    run("xml.protoToString", function (): * { return "[" + XML.prototype.toString.call(XML.prototype) + "]"; });
    run("xml.protoToStringOnString", function (): * { return XML.prototype.toString.call("abc"); });
    run("xml.protoCopyOnNull", function (): * { return XML.prototype.copy.call(null); });
    run("xml.protoToJSON", function (): * { return XML.prototype.toJSON.call(42, "k") + "," + doc.toJSON("k"); });
    run("xml.protoValueOf", function (): * { return XML.prototype.valueOf === Object.prototype.valueOf; });
    run("xml.protoHasOwn", function (): * {
        return XML.prototype.hasOwnProperty.call(XML.prototype, "toString") + "," + doc.hasOwnProperty("item");
    });

    var spaced: XML = <a xmlns:p="urn:p" xmlns="urn:d"><p:b/></a>;
    run("ns.own", function (): * { return spaced.namespace(); });
    run("ns.prefix", function (): * { return spaced.namespace("p"); });
    run("ns.nullPrefix", function (): * { return spaced.namespace(null); });
    run("ns.throughPrototype", function (): * {
        var f: Function = XML.prototype.namespace;
        return f.call(spaced) + "," + f.call(spaced, "p");
    });

    var list: XMLList = <><x>1</x><x>2</x></>;
    run("list.constant", function (): * { return XMLList.length; });
    run("list.valueOf", function (): * { return list.valueOf() === list; });
    run("list.length", function (): * { return list.length(); });
    run("list.toJSON", function (): * { return XMLList.prototype.toJSON.call(null, "") + "," + list.toJSON(""); });
    run("list.protoToString", function (): * { return "[" + XMLList.prototype.toString.call(XMLList.prototype) + "]"; });
    run("list.protoOnXML", function (): * { return XMLList.prototype.children.call(doc); });
    run("list.protoValueOf", function (): * { return XMLList.prototype.valueOf === Object.prototype.valueOf; });
    run("list.protoEnumerates", function (): * {
        var names: String = "";
        for (var k: * in XMLList.prototype) names = names + k;
        for (var j: * in XML.prototype) names = names + j;
        return "[" + names + "]";
    });
    run("list.namespaceMany", function (): * { return list.namespace(); });
    run("list.namespaceOne", function (): * { return spaced.children().namespace("p"); });

    run("qname.uri", function (): * { return new QName("urn:u", "n").toString(); });
    run("qname.empty", function (): * { return new QName("", "n").toString(); });
    run("qname.any", function (): * { return new QName(null, "n").toString(); });
    run("qname.private", function (): * { return new QName("\uE001", "n").toString(); });
    run("qname.privateEnd", function (): * { return new QName("ab\uE001", "n").toString(); });
    run("qname.valueOf", function (): * { var q: QName = new QName("u", "v"); return q.valueOf() === q; });
    run("qname.protoOnProto", function (): * { return "[" + QName.prototype.toString.call(QName.prototype) + "]"; });
    run("qname.protoOnObject", function (): * { return QName.prototype.toString.call({}); });

    import qvmplus.describeType;
    import qvmplus.VANTEL10_FLAGS;

    public var classType: String;
    public var instanceType: String;
    public var objectType: String;
    public var classXml: XML;
    run("describe.class", function (): * {
        var x: XML = describeType(Square, VANTEL10_FLAGS);
        classXml = x;
        classType = x.toXMLString();
        return x.@isStatic + "," + x.factory.length();
    });
    run("describe.instance", function (): * {
        var x: XML = describeType(new Square(), VANTEL10_FLAGS);
        instanceType = x.toXMLString();
        return x.@isStatic + "," + x.factory.length();
    });
    run("describe.object", function (): * {
        var x: XML = describeType(new Object(), VANTEL10_FLAGS);
        objectType = x.toXMLString();
        return x.attribute("base").length();
    });
    run("describe.distinct", function (): * {
        var a: XML = describeType(new Square(), VANTEL10_FLAGS);
        var b: XML = describeType(new Square(), VANTEL10_FLAGS);
        a.@name = "changed";
        return (a === b) + "," + b.@name;
    });
    run("describe.noTraits", function (): * { return describeType(new Square(), 2); });
}
