// The automation configuration of a player whose globals keep no driver's
// text: the test-automation text is empty (not null), the device
// configuration null even after a store, and the class can be constructed.
package {
    import vantel.automation.Configuration;
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            var text: String = Configuration.testAutomationConfiguration;
            trace("testAutomationConfiguration \"" + text + "\" null " + (text === null));
            trace("deviceConfiguration " + Configuration.deviceConfiguration);
            Configuration.deviceConfiguration = "phone";
            trace("after a store " + Configuration.deviceConfiguration);
            trace("instance " + (new Configuration() is Configuration));
        }
    }
}
