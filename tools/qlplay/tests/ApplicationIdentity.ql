package {
    import vantel.desktop.NativeApplication;
    import vantel.display.Sprite;

    // The application's identity as the launch gave it: the id of the
    // bundle's information list and the parsed descriptor file, if any.
    public class Main extends Sprite {
        public function Main() {
            var app: NativeApplication = NativeApplication.nativeApplication;
            var descriptor: XML = app.applicationDescriptor;
            trace("id " + app.applicationID + ", descriptor " +
                  (descriptor == null ? "none" : descriptor.localName() + " " + descriptor.namespace().uri));
        }
    }
}
