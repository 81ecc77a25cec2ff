package vantel.desktop {
    // The actions a drag allows; named as a type by the drag events. Its
    // members come with the drag manager.
    public class NativeDragOptions {
    }
}
