// Proxy: a class whose subclasses answer property operations themselves,
// through the methods of the proxy namespace.
package vantel.utils {
    public namespace vantel_proxy = "http://nimbra.invalid/2026/vantel/proxy";

    public class Proxy {
        public function Proxy() {}
    }
}
