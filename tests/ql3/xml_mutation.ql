// Changing XML trees from script and printing them: attributes, children,
// names, namespaces, replace, normalize, copies and the print settings.
package {
    function show(label: String, x: *): void {
        print(label + ": " + x.toXMLString().split("\n").join("|"));
    }

    var x: XML = <list><a/></list>;
    x.@size = 3;
    x.@size = "4";
    show("attribute set twice", x);
    x.b = "text";
    show("new child by name", x);
    x.b = <b flag="on"/>;
    show("child replaced by XML", x);
    x.appendChild(<c/>);
    x.prependChild(<first/>);
    x.insertChildAfter(x.a[0], <afterA/>);
    x.insertChildBefore(x.c[0], <beforeC/>);
    show("inserted", x);
    print("insert with stranger: " + x.insertChildBefore(<z/>, <y/>));
    x.insertChildBefore(null, <last/>);
    x.insertChildAfter(null, <zeroth/>);
    show("null anchors", x);
    delete x.@size;
    delete x.first;
    delete x.*[0];
    show("deleted", x);
    var qualified: XML = <r xmlns:p="urn:p" p:k="1" k="2"><p:a>1</p:a><a>2</a></r>;
    var pns: Namespace = new Namespace("urn:p");
    delete qualified.pns::a;
    delete qualified.@pns::k;
    show("qualified deletes", qualified);
    x.replace("afterA", <swapped/>);
    x.replace(0, "plain");
    x.replace(99, <appended/>);
    show("replaced", x);
    var rep: XML = <r><k>1</k><m/><k>2</k><k>3</k></r>;
    rep.replace("k", <k>only</k>);
    show("replace repeated", rep);
    x.setName("items");
    x.last.setLocalName("final");
    show("renamed", x);

    var spaced: XML = <e/>;
    var ns: Namespace = new Namespace("p", "urn:p");
    spaced.setNamespace(ns);
    spaced.@id = "1";
    spaced.@id[0].setNamespace(new Namespace("q", "urn:q"));
    show("namespaced", spaced);
    spaced.addNamespace(new Namespace("r", "urn:r"));
    print("declarations: " + spaced.namespaceDeclarations().join(","));
    spaced.removeNamespace(new Namespace("r", "urn:r"));
    print("after remove: " + spaced.namespaceDeclarations().join(","));

    var t: XML = <t>a</t>;
    t.appendChild("b");
    t.appendChild(new XML("<![CDATA[c]]>"));
    t.appendChild("   ");
    print("texts before: " + t.children().length());
    t.normalize();
    print("texts after: " + t.children().length() + " [" + t + "]");
    var blank: XML = <w><x/></w>;
    blank.appendChild("  ");
    blank.prependChild(" ");
    blank.normalize();
    print("white space only: " + blank.children().length());

    var original: XML = <o><p>1</p></o>;
    var copy: XML = original.copy();
    copy.p = "2";
    print("copy independent: " + original.p + " " + copy.p + " " + (copy == original));
    print("equal trees: " + (original == <o><p>1</p></o>));

    var nested: XML = <a><b><c>deep</c></b><d/></a>;
    print(nested.toXMLString());
    XML.prettyIndent = 4;
    print(nested.toXMLString());
    XML.prettyPrinting = false;
    print(nested.toXMLString());
    print(nested.b.c + " " + nested.b.toString());
    XML.setSettings();
    print(<m a="x&amp;y">1 &lt; 2</m>.toXMLString());
    print(<m>1 &lt; 2</m>.toString());
    var list: XMLList = <><i>1</i><i>2</i></>;
    print(list.toXMLString());
    print(list.length() + " " + list.toString().split("\n").join("|"));
}
