// E4X reads from script: children, attributes, wildcards, index names,
// descendants, filters, method calls and the errors of indexed assignment.
package {
    var shop: XML = <shop open="yes" city="Ghent">
        <item id="1" kind="pen"><name>Quill</name><price>3</price></item>
        <item id="2" kind="ink"><name>Blue</name><price>7</price><note>dark</note></item>
        <item id="3" kind="pen"><name>Steel</name><price>5</price></item>
    </shop>;

    function row(label: String, value: *): void {
        print(label + " = " + value);
    }

    row("item count", shop.item.length());
    row("first name", shop.item[0].name);
    row("by index name", shop.item["1"].name);
    row("attribute", shop.@city);
    row("attribute via method", shop.attribute("open"));
    row("all attributes", shop.@*.length());
    row("all children", shop.*.length());
    row("children of items", shop.item.*.length());
    row("attributes of items", shop.item.@id.toXMLString().split("\n").join(" "));
    row("missing child", shop.shelf.length());
    row("missing attribute", "[" + shop.@missing + "]");
    row("descendants", shop..name.length());
    row("descendant attributes", shop..@kind.length());
    row("filter", shop.item.(@kind == "pen").name.toXMLString().split("\n").join(" "));
    row("filter on child", shop.item.(price > 4).@id.toXMLString().split("\n").join(" "));
    row("filter none", shop.item.(@kind == "brush").length());
    row("text of simple", shop.item[1].note);
    row("hasSimpleContent", shop.item[0].name.hasSimpleContent() + " " + shop.item[0].hasSimpleContent());
    row("nodeKind", shop.nodeKind() + " " + shop.@city[0].nodeKind() + " " + shop.item[0].name.text()[0].nodeKind());
    row("childIndex", shop.item[2].childIndex());
    row("parent", shop.item[1].parent().name());
    row("localName", shop.item[0].localName());
    row("elements", shop.item[1].elements().length());
    XML.ignoreComments = false;
    var commented: XML = new XML("<a><!-- c --><b/></a>");
    XML.ignoreComments = true;
    row("comments kept", commented.comments().length() + " " + commented.*.length());
    row("comments dropped", new XML("<a><!-- c --><b/></a>").*.length());
    row("contains", shop.item.contains(shop.item[1]));
    row("String method on text", shop.item[0].name.toUpperCase());
    row("in", ("item" in shop) + " " + ("shelf" in shop));
    var ids: String = "";
    for each (var it: XML in shop.item) ids = ids + it.@id;
    row("for each", ids);
    var names: String = "";
    for (var k: * in shop.item) names = names + k;
    row("for in", names);

    var ns: XML = <r xmlns:p="urn:p"><p:a>1</p:a><a>2</a></r>;
    var p: Namespace = new Namespace("urn:p");
    row("qualified", ns.p::a);
    row("unqualified", ns.a);
    row("any namespace", ns.child(new QName(null, "a")).length());

    var q1: QName = new QName("urn:p", "a");
    var q2: QName = new QName(p, "a");
    var q3: QName = new QName("urn:q", "a");
    row("QName equal", (q1 == q2) + " " + (q1 === q2) + " " + (q1 == q3));
    row("QName parts", q1.uri + " " + q1.localName + " " + q1);
    row("QName from name", ns.p::a.name() == q1);
    row("QName any", new QName(null, "a").uri + " " + new QName("*").localName);

    try {
        shop.item[0] = <item id="9"/>;
        row("assign item 0", shop.item[0].@id);
        var x: XML = shop;
        x[1] = <other/>;
        row("indexed assignment", "no error");
    } catch (e: TypeError) {
        row("indexed assignment", e.errorID);
    }
    try {
        shop.item.(@id == 2).@kind.foo();
    } catch (e: TypeError) {
        row("not a function", e.errorID);
    }
}
