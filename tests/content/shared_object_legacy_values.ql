// A local shared object kept in the older encoding, played twice: its data
// goes through the legacy object model, so a Date travels as a legacy Date
// and an XMLDocument as a legacy XML object, built by the legacy tree
// builder from the document's text and printed by the legacy printer into
// the file. The second play reads them back from the file through the
// legacy reader, which builds a legacy Date and a legacy XML tree again: the
// date with its time, the document from the legacy printer's text (its
// entities escaped, the empty element closed by " />"). An instance of a
// class registered under an alias comes back as that class, its declared
// and dynamic properties with it, also inside an array and twice in one.
package {
    import vantel.display.Sprite;
    import vantel.net.SharedObject;
    import vantel.net.registerClassAlias;
    import vantel.xml.XMLDocument;
    import vantel.xml.XMLNode;

    public class Main extends Sprite {
        public function Main() {
            registerClassAlias("so.Spot", Spot);
            var so: SharedObject = SharedObject.getLocal("legacyvalues");
            so.objectEncoding = 0;
            var stored: Object = so.data;
            trace("stored date: " + (stored.when is Date ? "a Date of " + stored.when.time : stored.when));
            trace("stored invalid date: " + (stored.never is Date ? "a Date of " + stored.never.time : stored.never));
            if (stored.doc is XMLDocument) {
                var doc: XMLDocument = stored.doc;
                var root: XMLNode = doc.firstChild;
                trace("stored document: " + doc.toString());
                trace("  root " + root.nodeName + ", x " + root.attributes.x + ", y " + root.attributes.y +
                      ", text " + root.firstChild.firstChild.nodeValue);
            } else {
                trace("stored document: " + stored.doc);
            }
            trace("stored list: " + (stored.list is Array ? stored.list.length + " " + stored.list[1].time +
                  " " + (stored.list[0] is XMLDocument) : stored.list));
            trace("stored spot: " + describe(stored.spot));
            if (stored.spots is Array)
                trace("stored spots: " + describe(stored.spots[0]) + "; the same twice " +
                      (stored.spots[0] === stored.spots[1]) + ", the stored spot " + (stored.spots[0] === stored.spot));
            else
                trace("stored spots: " + stored.spots);

            var when: Date = new Date(Date.UTC(2024, 6, 1, 12, 30, 15, 250));
            var xml: XMLDocument = new XMLDocument("<r x=\"1\" y=\"2\"><t>a &amp; b</t><e></e></r>");
            trace("document set: " + xml.toString());
            so.data.when = when;
            so.data.never = new Date(NaN);
            so.data.doc = xml;
            so.data.list = [xml, when];
            var spot: Spot = new Spot();
            spot.x = 3;
            spot.label = "three";
            spot.extra = 7;
            so.data.spot = spot;
            so.data.spots = [spot, spot];
            trace("flush: " + so.flush());
        }

        private function describe(value: *): String {
            if (!(value is Object)) return String(value);
            return (value is Spot ? "a Spot" : "not a Spot") + ", x " + value.x + ", label " + value.label +
                   ", extra " + value.extra;
        }
    }
}

dynamic class Spot {
    public var x: Number = 0;
    public var label: String = "none";
}
