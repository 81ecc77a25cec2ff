package {
    // Functions content offers the page: they add, answer XML, throw an
    // Error or a plain value, and echo the request they were given.
    public class ExternalProbe {
        public static function add(a: Number, b: Number): Number {
            return a + b;
        }

        public static function xmlAnswer(request: String, args: Array): XML {
            return <reply kind="xml">{request}</reply>;
        }

        public static function fail(...rest): void {
            throw new Error("bad");
        }

        public static function throwValue(...rest): void {
            throw "plain";
        }

        public static function parse(text: String): XML {
            return new XML(text);
        }

        public static function echo(request: String, args: Array): String {
            return "heard " + request;
        }
    }
}
