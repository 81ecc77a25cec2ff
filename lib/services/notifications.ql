// Remote notifications: the styles a subscription asks for, its options
// and the notifier content listens on for "notification", "token" and
// "status" events. The natives register the application with the device.
package vantel.notifications {
    public final class NotificationStyle {
        public static const ALERT: String = "alert";
        public static const SOUND: String = "sound";
        public static const BADGE: String = "badge";

        public function NotificationStyle() {}
    }

    [native(cls="RemoteNotifierSubscribeOptionsClass", instance="RemoteNotifierSubscribeOptionsObject", gc="exact", methods="auto")]
    public final class RemoteNotifierSubscribeOptions {
        public function RemoteNotifierSubscribeOptions() {
            super();
            notificationStyles = null;
        }

        // The setter keeps the known style names of the vector, in order.
        public native function get notificationStyles(): Vector.<String>;
        public native function set notificationStyles(value: Vector.<String>): void;
    }
}

package vantel.notifications {
    import vantel.events.EventDispatcher;

    [native(cls="RemoteNotifierClass", instance="RemoteNotifierObject", gc="exact", methods="auto")]
    [Event(name="notification", type="vantel.events.RemoteNotificationEvent")]
    [Event(name="token", type="vantel.events.RemoteNotificationEvent")]
    [Event(name="status", type="vantel.events.StatusEvent")]
    public class RemoteNotifier extends EventDispatcher {
        public function RemoteNotifier() {
            super();
        }

        public static native function get supportedNotificationStyles(): Vector.<String>;
        public native function subscribe(options: RemoteNotifierSubscribeOptions = null): void;
        public native function unsubscribe(): void;
    }
}
