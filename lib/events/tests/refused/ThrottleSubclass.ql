package {
    import vantel.events.ThrottleType;

    // ThrottleType is final: qlc refuses this class.
    public class ThrottleSubclass extends ThrottleType {
    }
}
