// Change notification from script: every kind of change reaches the
// functions above the changed node, nearest first, in the order made.
package {
    var log: Array = [];
    var doc: XML = <doc><sec><p>one</p></sec><tail/></doc>;

    function describe(v: *): String {
        if (v === undefined) return "undefined";
        if (v === null) return "null";
        if (v is XML) return v.nodeKind() == "element" ? "<" + v.localName() + ">" : "'" + v + "'";
        if (v is XMLList) return "list(" + v.length() + ")";
        return String(v);
    }

    function watcher(label: String): Function {
        return function (currentTarget: Object, kind: String, target: Object, value: *, detail: *): void {
            log.push(label + " " + kind + " cur=" + describe(currentTarget) + " target=" + describe(target) +
                " value=" + describe(value) + " detail=" + describe(detail) + " global=" + ("isXMLName" in this));
        };
    }

    doc.QL3::setNotification(watcher("doc"));
    var sec: XML = doc.sec[0];
    sec.QL3::setNotification(watcher("sec"));
    print("function kept: " + (doc.QL3::notification() != null));

    function step(label: String, change: Function): void {
        log = [];
        change();
        print(label + ":");
        for each (var line: String in log) print("  " + line);
    }

    step("attributeAdded", function (): void { sec.p.@n = "1"; });
    step("attributeChanged", function (): void { sec.p.@n = "2"; });
    step("attributeRemoved", function (): void { delete sec.p.@n; });
    step("nodeAdded", function (): void { sec.appendChild(<q/>); });
    step("nodeRemoved", function (): void { delete sec.q; });
    step("nodeChanged", function (): void { sec.replace(0, <r/>); });
    step("textSet", function (): void { sec.r = "new"; });
    step("nameSet", function (): void { sec.r.setName("renamed"); });
    step("namespaceAdded", function (): void { sec.addNamespace(new Namespace("x", "urn:x")); });
    step("namespaceRemoved", function (): void { sec.removeNamespace(new Namespace("x", "urn:x")); });
    step("namespaceSet", function (): void { sec.setNamespace(new Namespace("y", "urn:y")); });
    step("outside the watched element", function (): void { doc.tail.@t = "1"; });
    step("replace of a repeated name", function (): void {
        var r: XML = <r><k/><k/><k/></r>;
        r.QL3::setNotification(watcher("r"));
        r.replace("k", <v/>);
    });
    step("a throwing function", function (): void {
        var t: XML = <t/>;
        t.QL3::setNotification(function (c: Object, kind: String, target: Object, value: *, detail: *): void {
            throw new Error("stop");
        });
        try {
            t.@a = "1";
        } catch (e: Error) {
            log.push("caught " + e.message + ", change made: " + t.@a);
        }
    });
    step("function removed", function (): void {
        sec.QL3::setNotification(null);
        doc.QL3::setNotification(null);
        sec.@z = "1";
    });
    try {
        doc.QL3::setNotification({});
    } catch (e: TypeError) {
        print("not a function: " + e.errorID);
    }
}
