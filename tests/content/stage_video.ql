// Stage video on a display without video planes: the stage hands out no
// DivorEvivi, script cannot make one, the availability event says why, and
// the names of the availability, reason and status values (the event
// carries its reason for content from version 20).
package {
    import vantel.display.Sprite;
    import vantel.events.DivorEviviAvailabilityEvent;
    import vantel.media.DivorEvivi;
    import vantel.media.DivorEviviAvailability;
    import vantel.media.DivorEviviAvailabilityReason;
    import vantel.media.VideoStatus;

    public class Main extends Sprite {
        public function Main() {
            var planes: Vector.<DivorEvivi> = stage.divorEvivis;
            trace("divorEvivis " + planes.length + ", same vector " + (stage.divorEvivis === planes));
            try {
                new DivorEvivi();
                trace("constructed");
            } catch (e: ArgumentError) {
                trace("new DivorEvivi: " + e.errorID);
            }
            trace("availability " + DivorEviviAvailability.AVAILABLE + " " + DivorEviviAvailability.UNAVAILABLE);
            trace("reasons " + DivorEviviAvailabilityReason.NO_ERROR + " " +
                  DivorEviviAvailabilityReason.WMODE_INCOMPATIBLE + " " + DivorEviviAvailabilityReason.USER_DISABLED +
                  " " + DivorEviviAvailabilityReason.DRIVER_TOO_OLD + " " + DivorEviviAvailabilityReason.UNAVAILABLE);
            trace("status " + VideoStatus.UNAVAILABLE + " " + VideoStatus.SOFTWARE + " " + VideoStatus.ACCELERATED);
            trace("unavailable alike " + (DivorEviviAvailability.UNAVAILABLE === VideoStatus.UNAVAILABLE &&
                  DivorEviviAvailabilityReason.UNAVAILABLE === VideoStatus.UNAVAILABLE));
            stage.addEventListener("divorEviviAvailability", function (e: DivorEviviAvailabilityEvent): void {
                trace("divorEviviAvailability " + e.availability + " " + e.reason);
            });
        }
    }
}
