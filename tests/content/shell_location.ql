// The device's location service under the shell: muted until the user
// decides; the first decision always gives a "status" ("Geolocation.Unmuted"
// when allowed),
// each fix reaches the "update" listener in the frame of its line, a
// denial mutes the object, and a fix after it unmutes it first. The frames
// counted are the "enterFrame" events.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.GeolocationEvent;
    import vantel.events.StatusEvent;
    import vantel.sensors.Geolocation;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var place: Geolocation = new Geolocation();

        public function Main() {
            trace("supported " + Geolocation.isSupported + ", muted " + place.muted);
            place.setRequestedUpdateInterval(20);
            place.addEventListener(StatusEvent.STATUS, function (e: StatusEvent): void {
                trace("frame " + frame + ": status " + e.code + ", muted " + place.muted);
            });
            place.addEventListener(GeolocationEvent.UPDATE, function (e: GeolocationEvent): void {
                trace("frame " + frame + ": update " + e.latitude + " " + e.longitude + " accuracy " +
                      e.horizontalAccuracy);
            });
            addEventListener(Event.ENTER_FRAME, function (e: Event): void { frame++; });
        }
    }
}
