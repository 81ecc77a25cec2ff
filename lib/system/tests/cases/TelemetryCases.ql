package {
    import vantel.profiler.Telemetry;
    import vantel.utils.getQualifiedClassName;

    public class TelemetryCases {
        public static function main(): void {
            // No telemetry session: the marker is 0 and no tool is connected;
            // content metrics and handlers go nowhere and raise nothing.
            trace(Telemetry.spanMarker, Telemetry.connected);
            Telemetry.sendMetric("content.metric", 3);
            Telemetry.sendMetric(".reserved", {a: 1});
            Telemetry.sendSpanMetric("content.span", Telemetry.spanMarker);
            Telemetry.sendSpanMetric("content.span", 0, "value");
            trace(Telemetry.registerCommandHandler("command", function (): void {}),
                  Telemetry.unregisterCommandHandler("command"), Telemetry.unregisterCommandHandler(null));
            // A constructed Telemetry is a plain object of the class.
            var t: Telemetry = new Telemetry();
            trace(getQualifiedClassName(t), t is Telemetry);
        }
    }
}
