package {
    import vantel.events.ProgressEvent;
    import vantel.events.SampleDataEvent;
    import vantel.utils.ByteArray;

    // The progress and sample-data events: defaults, values stored as they
    // come (nothing is checked), copies and printed forms.
    public class PayloadEventCases {
        public static function main(): void {
            var p: ProgressEvent = new ProgressEvent(ProgressEvent.PROGRESS);
            trace(p);
            p.bytesTotal = 10;
            p.bytesLoaded = 20;
            trace(p.bytesLoaded, p.bytesTotal, p.clone() is ProgressEvent, p.clone());
            p.bytesLoaded = -1;
            p.bytesTotal = NaN;
            trace(p);
            trace(new ProgressEvent(ProgressEvent.SOCKET_DATA, true, true, 3, 0).clone());

            var bytes: ByteArray = new ByteArray();
            var s: SampleDataEvent = new SampleDataEvent(SampleDataEvent.SAMPLE_DATA);
            trace(s, s.data);
            s.position = -5.5;
            s.data = bytes;
            var c: SampleDataEvent = SampleDataEvent(s.clone());
            trace(c.position, c.data === bytes, c.type, c.bubbles, c.cancelable);
        }
    }
}
