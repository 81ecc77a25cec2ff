// The XML classes: XML, XMLList and QName.
package {
    [native(cls="XMLClass", gc="exact", instance="XMLObject", methods="auto", construct="override")]
    public final dynamic class XML {
        public static const length: int = 1;

        public function XML(value: * = undefined) {}
    }

    public final dynamic class XMLList {
        public static const length: int = 1;

        public function XMLList(value: * = undefined) {}
    }

    [native(cls="QNameClass", gc="exact", instance="QNameObject", methods="auto", construct="override")]
    public final class QName {
        public static const length: * = 2;

        public function QName(namespace: * = undefined, name: * = undefined) {}
    }
}
