// Date: a point in time with its calendar fields, local and universal.
package {
    [native(cls="DateClass", gc="exact", instance="DateObject", methods="auto", construct="override")]
    public final dynamic class Date {
        public static const length: int = 7;

        public function Date(year: * = undefined, month: * = undefined, date: * = undefined,
                             hours: * = undefined, minutes: * = undefined, seconds: * = undefined,
                             ms: * = undefined) {}
    }
}
