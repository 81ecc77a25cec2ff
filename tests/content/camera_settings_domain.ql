// The privacy settings of content of www.remote.example, which leaves its
// exact-settings flag off before anything uses it, are kept under the
// domain remote.example: the user's capture grant for that domain
// (camera_settings_domain.cfg) unmutes its camera. Deriving that domain
// uses the flag, so a later change of it raises 2054.
package {
    import vantel.display.Sprite;
    import vantel.media.Camera;
    import vantel.system.Security;

    public class Main extends Sprite {
        public function Main() {
            trace("exactSettings at first " + Security.exactSettings);
            Security.exactSettings = false;
            trace("exactSettings set to " + Security.exactSettings);
            var camera: Camera = Camera.getCamera();
            trace("muted " + camera.muted);
            try {
                Security.exactSettings = true;
                trace("exactSettings set again to " + Security.exactSettings);
            } catch (e: SecurityError) {
                trace("exactSettings after use: " + e.errorID);
            }
        }
    }
}
