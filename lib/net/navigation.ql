// Handing a request to the outside world: a window of the system's URL
// opener, or a request whose answer nobody reads.
package vantel.net {
    [native("::player::NetPackageScript::navigateToURL")]
    public native function navigateToURL(request: URLRequest, window: String = null): void;
    [native("::player::NetPackageScript::sendToURL")]
    public native function sendToURL(request: URLRequest): void;
}
