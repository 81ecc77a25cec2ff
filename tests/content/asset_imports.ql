// A QL3 movie whose import tag names a legacy library beside it: the
// library is loaded into a level of its own, and once it is whole the
// merge of its exports into a movie of the other script version is
// refused with security error 2125, once.
package {
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.SecurityErrorEvent;
    import vantel.net.URLRequest;

    public class Main extends Sprite {
        private var mixed:Loader = new Loader();

        public function Main() {
            mixed.contentLoaderInfo.addEventListener(SecurityErrorEvent.SECURITY_ERROR,
                function(e:SecurityErrorEvent):void {
                    trace("securityError " + e.errorID);
                });
            addChild(mixed);
            mixed.load(new URLRequest("import_mixed.qvf"));
        }
    }
}
