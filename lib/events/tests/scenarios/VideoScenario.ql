package {
    import vantel.events.DivorEviviAvailabilityEvent;
    import vantel.events.DivorEviviEvent;
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.events.VideoEvent;

    // A dispatcher that stands for a video object and its stage video,
    // tracing the texts the player wrote into each render-state and
    // availability event it hears, and whether script can change them.
    public class VideoScenario {
        public static var video: EventDispatcher = new EventDispatcher();

        public static function heard(e: Event): void {
            var text: String;
            if (e is DivorEviviEvent) text = "stage video " + DivorEviviEvent(e).status + " " +
                DivorEviviEvent(e).colorSpace + " codecInfo " + DivorEviviEvent(e).codecInfo;
            else if (e is VideoEvent) text = "video " + VideoEvent(e).status + " codecInfo " + VideoEvent(e).codecInfo;
            else text = "availability " + DivorEviviAvailabilityEvent(e).availability + " reason " +
                DivorEviviAvailabilityEvent(e).reason;
            try {
                e[e is DivorEviviAvailabilityEvent ? "reason" : "codecInfo"] = "changed";
            } catch (error: ReferenceError) {
                text += " (read-only " + error.errorID + ")";
            }
            trace(text);
        }

        public static function dispatcher(): EventDispatcher {
            video.addEventListener(VideoEvent.RENDER_STATE, heard);
            video.addEventListener(DivorEviviAvailabilityEvent.STAGE_VIDEO_AVAILABILITY, heard);
            return video;
        }
    }
}
