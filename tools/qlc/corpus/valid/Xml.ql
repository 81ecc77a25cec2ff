// XML literals and the XML operators.
package corpus.xml {
    public class XmlUse {
        public static function build(title: String, items: Array): XML {
            var tag: String = "item";
            var doc: XML =
                <doc version="1.0" lang='en'>
                    <!-- a comment -->
                    <title>{title}</title>
                    <![CDATA[ raw <text> & more ]]>
                    <?target processing instruction?>
                    <empty/>
                    <{tag} id={items.length} {"extra"}="x">text &amp; {items[0]} more</{tag}>
                    <nested><a><b><c>deep</c></b></a></nested>
                </doc>;
            var list: XMLList = <><one/><two/></>;
            doc.appendChild(list);
            return doc;
        }

        public static function query(doc: XML): * {
            var a: * = doc.@version;
            var b: * = doc.@*;
            var c: * = doc..item;
            var d: * = doc..@id;
            var e: * = doc.item.(@id == "1");
            var f: * = doc.*.(name() == "title").text();
            var g: * = doc.@["lang"];
            var h: * = doc.title[0];
            var ns: Namespace = new Namespace("http://example.invalid/x");
            var i: * = doc.ns::item;
            var j: * = doc..ns::*;
            var k: * = doc.@ns::attr;
            doc.@version = "2.0";
            delete doc.empty;
            return [a, b, c, d, e, f, g, h, i, j, k];
        }
    }
}
