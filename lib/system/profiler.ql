package vantel.profiler {
    [Inspectable(environment="none")]
    [native("::player::VantelProfilerScript::profile")]
    public native function profile(on: Boolean): void;
    [native("::player::VantelProfilerScript::showRedrawRegions")]
    public native function showRedrawRegions(on: Boolean, color: uint = 16711680): void;

    // The telemetry session as content sees it, all static: its clock, the
    // tool's connection, and the content's own metrics, spans and command
    // handlers. Names starting with "." are the player's own.
    [native(cls="TelemetryClass", methods="auto")]
    public final class Telemetry {
        public static native function get spanMarker(): Number;
        public static native function get connected(): Boolean;
        public static native function sendMetric(metric: String, value: *): void;
        public static native function sendSpanMetric(metric: String, startSpanMarker: Number, value: * = null): void;
        public static native function registerCommandHandler(commandName: String, handler: Function): Boolean;
        public static native function unregisterCommandHandler(commandName: String): Boolean;

        public function Telemetry() {}
    }
}
