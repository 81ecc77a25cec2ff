// The test-automation configuration: the text the platform globals keep for
// an automation driver (empty when they keep none) and a device
// configuration that this platform never has.
package vantel.automation {
    [native(cls="ConfigurationClass", methods="auto")]
    public final class Configuration {
        public static native function get testAutomationConfiguration(): String;
        public static native function get deviceConfiguration(): String;
        public static native function set deviceConfiguration(value: String): void;

        public function Configuration() {}
    }
}
