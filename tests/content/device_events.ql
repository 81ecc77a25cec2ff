// The events of clocks, sensors, the stage's orientation and the player's
// pacing as content builds, clones and prints them: the printed lists (the
// sensors' without the phase, the accelerometer's time stamp first), the
// payload a clone carries, and the events that inherit Event's clone and
// toString.
package {
    import vantel.display.Sprite;
    import vantel.events.AccelerometerEvent;
    import vantel.events.Event;
    import vantel.events.GeolocationEvent;
    import vantel.events.RemoteNotificationEvent;
    import vantel.events.StageOrientationEvent;
    import vantel.events.ThrottleEvent;
    import vantel.events.ThrottleType;
    import vantel.events.TimerEvent;

    public class Main extends Sprite {
        public function Main() {
            trace(new TimerEvent(TimerEvent.TIMER));
            trace("TIMER is \"timer\": " + (TimerEvent.TIMER == "timer") + ", TIMER_COMPLETE is \"timerComplete\": " +
                  (TimerEvent.TIMER_COMPLETE == "timerComplete"));

            trace(new AccelerometerEvent(AccelerometerEvent.UPDATE));
            var sample: AccelerometerEvent = new AccelerometerEvent(AccelerometerEvent.UPDATE, false, false, 12, 1, 2, 3);
            sample.accelerationY = 2.5;
            trace(sample.clone());
            trace(new GeolocationEvent(GeolocationEvent.UPDATE, false, false, 1, 2, 3, 4, 5, 6, 7, 8));

            var turned: StageOrientationEvent = new StageOrientationEvent(StageOrientationEvent.ORIENTATION_CHANGE);
            trace(turned);
            var turning: StageOrientationEvent = new StageOrientationEvent(
                StageOrientationEvent.ORIENTATION_CHANGING, false, true, "default", "rotatedLeft");
            var copy: StageOrientationEvent = turning.clone() as StageOrientationEvent;
            trace("clone cancelable " + copy.cancelable + ", " + copy.beforeOrientation + " -> " + copy.afterOrientation);

            trace(new ThrottleEvent(ThrottleEvent.THROTTLE));
            trace(new ThrottleEvent(ThrottleEvent.THROTTLE, false, false, ThrottleType.PAUSE, 4).clone());
            trace("ThrottleType " + ThrottleType.THROTTLE + " " + ThrottleType.PAUSE + " " + ThrottleType.RESUME);

            var token: RemoteNotificationEvent = new RemoteNotificationEvent(RemoteNotificationEvent.TOKEN, false,
                                                                             false, null, "abc");
            var plain: Event = token.clone();
            trace(token.tokenId + " " + token + ", clone " + plain + " is RemoteNotificationEvent " +
                  (plain is RemoteNotificationEvent));
        }
    }
}
