// Drag and drop between display objects and applications, all static. The
// player's drag manager does the work; a platform without drag and drop
// answers that nothing is supported, dragged or dropped.
package vantel.desktop {
    import vantel.display.BitmapData;
    import vantel.display.InteractiveObject;
    import vantel.geom.Point;

    [native(cls="DragManagerClass", methods="auto")]
    public final class NativeDragManager {
        [API("661")]
        public static native function get isSupported(): Boolean;
        public static native function get dropAction(): String;
        public static native function set dropAction(value: String): void;
        public static native function acceptDragDrop(target: InteractiveObject): void;
        public static native function get isDragging(): Boolean;
        public static native function get dragInitiator(): InteractiveObject;
        public static native function doDrag(dragInitiator: InteractiveObject, clipboard: Clipboard,
                                             dragImage: BitmapData = null, offset: Point = null,
                                             allowedActions: NativeDragOptions = null): void;

        public function NativeDragManager() {}
    }
}
