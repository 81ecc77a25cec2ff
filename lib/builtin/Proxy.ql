// Proxy: the base of script objects that answer their own property access.
// Its native half routes every property operation to the hooks below, in
// the proxy namespace; a subclass overrides the ones it answers, and the
// defaults raise IllegalOperationError.
package vantel.utils {
    import vantel.errors.IllegalOperationError;

    public namespace vantel_proxy = "urn:vantel:proxy";

    [native(cls="ProxyClass", gc="exact", instance="ProxyObject", methods="auto")]
    public class Proxy {
        public function Proxy() {}

        vantel_proxy function getProperty(name: *): * {
            Error.throwError(IllegalOperationError, 2088);
        }
        vantel_proxy function setProperty(name: *, value: *): void {
            Error.throwError(IllegalOperationError, 2089);
        }
        vantel_proxy function callProperty(name: *, ...rest): * {
            Error.throwError(IllegalOperationError, 2090);
        }
        vantel_proxy function hasProperty(name: *): Boolean {
            Error.throwError(IllegalOperationError, 2091);
        }
        vantel_proxy function deleteProperty(name: *): Boolean {
            Error.throwError(IllegalOperationError, 2092);
        }
        vantel_proxy function getDescendants(name: *): * {
            Error.throwError(IllegalOperationError, 2093);
        }
        vantel_proxy function nextNameIndex(index: int): int {
            Error.throwError(IllegalOperationError, 2105);
        }
        vantel_proxy function nextName(index: int): String {
            Error.throwError(IllegalOperationError, 2106);
        }
        vantel_proxy function nextValue(index: int): * {
            Error.throwError(IllegalOperationError, 2107);
        }

        // Whether name is a QName marked as an attribute name.
        vantel_proxy native function isAttribute(name: *): Boolean;
    }
}
