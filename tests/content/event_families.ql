// The events around the content, of progress and status, of media and of
// the application runtime as content builds, clones and prints them: their
// defaults, what a clone carries and what it deliberately leaves behind,
// which lists print the phase, the events that print as plain Event, and
// the constants other parts of the system read by name.
package {
    import vantel.display.Sprite;
    import vantel.events.ActivityEvent;
    import vantel.events.BrowserInvokeEvent;
    import vantel.events.ContextMenuEvent;
    import vantel.events.DivorEviviAvailabilityEvent;
    import vantel.events.DivorEviviEvent;
    import vantel.events.Event;
    import vantel.events.FileListEvent;
    import vantel.events.FullScreenEvent;
    import vantel.events.InvokeEvent;
    import vantel.events.LocationChangeEvent;
    import vantel.events.MediaEvent;
    import vantel.events.NativeDragEvent;
    import vantel.events.NativeProcessExitEvent;
    import vantel.events.NativeWindowBoundsEvent;
    import vantel.events.NativeWindowDisplayStateEvent;
    import vantel.events.OutputProgressEvent;
    import vantel.events.ProgressEvent;
    import vantel.events.SQLEvent;
    import vantel.events.SQLUpdateEvent;
    import vantel.events.SampleDataEvent;
    import vantel.events.ScreenMouseEvent;
    import vantel.events.ShaderEvent;
    import vantel.events.StatusEvent;
    import vantel.events.StorageVolumeChangeEvent;
    import vantel.events.SyncEvent;
    import vantel.events.VideoEvent;
    import vantel.geom.Rectangle;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        public function Main() {
            menuAndDrag();
            progressAndStatus();
            media();
            application();
        }

        private function menuAndDrag(): void {
            var menu: ContextMenuEvent = new ContextMenuEvent(ContextMenuEvent.MENU_SELECT, false, false, this, this);
            menu.isMouseTargetInaccessible = true;
            var menuCopy: ContextMenuEvent = menu.clone() as ContextMenuEvent;
            trace("menu: " + (menuCopy.mouseTarget == this) + " " + (menuCopy.contextMenuOwner == this) +
                  ", inaccessible " + menu.isMouseTargetInaccessible + " -> " + menuCopy.isMouseTargetInaccessible);
            trace(new ContextMenuEvent(ContextMenuEvent.MENU_ITEM_SELECT));

            // buttonDown follows the type: up on the drop and the completion.
            var types: Array = [NativeDragEvent.NATIVE_DRAG_START, NativeDragEvent.NATIVE_DRAG_DROP,
                                NativeDragEvent.NATIVE_DRAG_COMPLETE, "somethingElse"];
            var downs: Array = [];
            for each (var t: String in types) downs.push(t + " " + new NativeDragEvent(t).buttonDown);
            trace("drag buttonDown: " + downs.join(", "));
            var drag: NativeDragEvent = new NativeDragEvent(NativeDragEvent.NATIVE_DRAG_OVER);
            trace(drag);
            trace("drag defaults: cancelable " + drag.cancelable + ", local " + drag.localX + " " + drag.localY);
            var keyed: NativeDragEvent = new NativeDragEvent(NativeDragEvent.NATIVE_DRAG_ENTER, true, false, 3, 4,
                                                             null, null, null, "copy", true, false, true, true);
            var keyedCopy: NativeDragEvent = keyed.clone() as NativeDragEvent;
            trace("controlKey " + keyed.controlKey + " ctrlKey " + keyed.ctrlKey + "; clone " + keyedCopy.localX + " " +
                  keyedCopy.localY + " " + keyedCopy.dropAction + " " + keyedCopy.controlKey + " " +
                  keyedCopy.shiftKey + " " + keyedCopy.commandKey + " " + keyedCopy.ctrlKey);

            var screen: ScreenMouseEvent = new ScreenMouseEvent(ScreenMouseEvent.MOUSE_DOWN, false, false, 10, 20,
                                                                true, false, false, true);
            trace(screen);
            trace("screen local " + screen.localX + " " + screen.localY + " " + screen.relatedObject + ", clone " +
                  (screen.clone() as ScreenMouseEvent).screenY);
            var bare: ScreenMouseEvent = new ScreenMouseEvent(ScreenMouseEvent.CLICK);
            trace("screen from a type: " + bare.screenX + " " + bare.screenY);

            var full: FullScreenEvent = new FullScreenEvent(FullScreenEvent.FULL_SCREEN, false, false, true, true);
            trace(full);
            var fullCopy: FullScreenEvent = full.clone() as FullScreenEvent;
            trace("full screen " + fullCopy.fullScreen + " " + fullCopy.interactive + ", activating " +
                  full.activating + " " + (full is ActivityEvent));
        }

        private function progressAndStatus(): void {
            var big: Number = Math.pow(2, 40);
            var p: ProgressEvent = new ProgressEvent(ProgressEvent.PROGRESS, false, false, big, big + 1);
            var pc: ProgressEvent = p.clone() as ProgressEvent;
            trace("2^40: " + (p.bytesLoaded == big) + " " + (pc.bytesLoaded == big) + " " + (pc.bytesTotal == big + 1));
            p.bytesLoaded = -3;
            p.bytesTotal = NaN;
            trace(p);
            var shifted: ShiftedProgress = new ShiftedProgress(ProgressEvent.PROGRESS, false, false, 5, 9);
            var sc: ProgressEvent = shifted.clone() as ProgressEvent;
            trace("overridden getters: " + shifted.bytesLoaded + " " + shifted.bytesTotal + ", clone " +
                  sc.bytesLoaded + " " + sc.bytesTotal + " " + (sc is ShiftedProgress));

            trace(new OutputProgressEvent(OutputProgressEvent.OUTPUT_PROGRESS, false, false, 2, 8).clone());
            var status: StatusEvent = new StatusEvent(StatusEvent.STATUS);
            trace(status, status.code === "", status.level == null);
            trace(new StatusEvent(StatusEvent.STATUS, false, false, "Sensor.Muted", "status").clone());

            var changes: Array = [{code: "change", name: "x"}];
            var sync: SyncEvent = new SyncEvent(SyncEvent.SYNC, false, false, changes);
            trace(sync.clone(), (sync.clone() as SyncEvent).changeList === changes);

            trace(new SQLEvent(SQLEvent.RESULT), SQLEvent.SET_SAVEPOINT, SQLEvent.REENCRYPT);
            var row: SQLUpdateEvent = new SQLUpdateEvent(SQLUpdateEvent.INSERT, false, false, "tiles", 42);
            var rowCopy: SQLUpdateEvent = row.clone() as SQLUpdateEvent;
            trace(row, rowCopy.table, rowCopy.rowID, SQLUpdateEvent.DELETE);
            var noRow: SQLUpdateEvent = new SQLUpdateEvent(SQLUpdateEvent.UPDATE);
            trace("row from a type: " + noRow.table + " " + noRow.rowID);
        }

        private function media(): void {
            trace(new ActivityEvent(ActivityEvent.ACTIVITY, false, false, true).clone());
            var picked: MediaEvent = new MediaEvent(MediaEvent.SELECT);
            trace(picked, picked.clone() is MediaEvent, MediaEvent.COMPLETE, ShaderEvent.COMPLETE);

            var samples: ByteArray = new ByteArray();
            var sample: SampleDataEvent = new SampleDataEvent(SampleDataEvent.SAMPLE_DATA, false, false, 512, samples);
            var sampleCopy: SampleDataEvent = sample.clone() as SampleDataEvent;
            sampleCopy.data.writeByte(7);
            trace("samples: " + sampleCopy.position + " " + (sampleCopy.data === samples) + " " + samples.length);

            var shader: ShaderEvent = new ShaderEvent(ShaderEvent.COMPLETE);
            trace(shader.toString());
            shader.byteArray = samples;
            trace("shader clone shares its array: " + ((shader.clone() as ShaderEvent).byteArray === samples));

            var render: DivorEviviEvent = new DivorEviviEvent(DivorEviviEvent.RENDER_STATE, false, false,
                                                              DivorEviviEvent.RENDER_STATUS_ACCELERATED, "BT.709");
            trace(render, render.status, render.colorSpace, render.codecInfo, render.clone() is DivorEviviEvent);
            try {
                render["codecInfo"] = "h264";
                trace("codecInfo assigned");
            } catch (e: Error) {
                trace("codecInfo cannot be assigned: " + e.errorID + ", still " + render.codecInfo);
            }
            var available: DivorEviviAvailabilityEvent = new DivorEviviAvailabilityEvent(
                DivorEviviAvailabilityEvent.STAGE_VIDEO_AVAILABILITY, false, false, "available");
            trace(available, available.availability, available.reason, available.clone() is DivorEviviAvailabilityEvent);
            var video: VideoEvent = new VideoEvent(VideoEvent.RENDER_STATE, false, false, VideoEvent.RENDER_STATUS_SOFTWARE);
            trace(video.clone(), video.status, video.codecInfo);
        }

        private function application(): void {
            var invoke: InvokeEvent = new InvokeEvent(InvokeEvent.INVOKE);
            trace(invoke, invoke.currentDirectory, invoke.arguments, invoke.reason);
            var argv: Array = ["-level", "3"];
            var invokeCopy: InvokeEvent = new InvokeEvent(InvokeEvent.INVOKE, false, false, null, argv, "login").clone()
                as InvokeEvent;
            trace("invoke clone: " + (invokeCopy.arguments === argv) + " " + invokeCopy.reason);

            var browser: BrowserInvokeEvent = new BrowserInvokeEvent(BrowserInvokeEvent.BROWSER_INVOKE, false, true,
                                                                     argv, "remote", "example.org", true, false);
            var browserCopy: BrowserInvokeEvent = browser.clone() as BrowserInvokeEvent;
            trace(browser, browserCopy.cancelable, browserCopy.arguments === argv, browserCopy.sandboxType,
                  browserCopy.securityDomain, browserCopy.isHTTPS, browserCopy.isUserEvent);

            var browserClass: Class = BrowserInvokeEvent;
            try {
                new browserClass(BrowserInvokeEvent.BROWSER_INVOKE, false, false, argv, "remote", "example.org", true);
                trace("seven arguments taken");
            } catch (e: Error) {
                trace("seven arguments: " + e.errorID);
            }

            var moving: LocationChangeEvent = new LocationChangeEvent(LocationChangeEvent.LOCATION_CHANGING, false,
                                                                      true, "about:blank");
            trace(moving.clone());

            var before: Rectangle = new Rectangle(0, 0, 10, 10);
            var bounds: NativeWindowBoundsEvent = new NativeWindowBoundsEvent(NativeWindowBoundsEvent.MOVE, false,
                                                                              false, before, null);
            var boundsCopy: NativeWindowBoundsEvent = bounds.clone() as NativeWindowBoundsEvent;
            boundsCopy.beforeBounds.x = 5;
            trace(bounds, "shared " + (bounds.beforeBounds === before) + " " + before.x);

            var state: NativeWindowDisplayStateEvent = new NativeWindowDisplayStateEvent(
                NativeWindowDisplayStateEvent.DISPLAY_STATE_CHANGE);
            trace(state, state.beforeDisplayState === "");

            var exit: NativeProcessExitEvent = new NativeProcessExitEvent(NativeProcessExitEvent.EXIT);
            trace(exit, isNaN(exit.exitCode));
            exit.exitCode = 3;
            trace(exit.clone());
            trace("exit through the setter: " + new LoggedExit(NativeProcessExitEvent.EXIT, false, false, 7).exitCode);

            var files: FileListEvent = new FileListEvent(FileListEvent.SELECT_MULTIPLE, false, false, argv);
            var filesCopy: Event = files.clone();
            trace(files, files.files === argv, filesCopy, filesCopy is FileListEvent, FileListEvent.DIRECTORY_LISTING);

            var volume: StorageVolumeChangeEvent = new StorageVolumeChangeEvent(
                StorageVolumeChangeEvent.STORAGE_VOLUME_MOUNT);
            trace(volume.clone());
        }
    }
}

import vantel.events.NativeProcessExitEvent;
import vantel.events.ProgressEvent;

// A subclass whose getters report other counts than the stored ones.
class ShiftedProgress extends ProgressEvent {
    public function ShiftedProgress(type: String, bubbles: Boolean, cancelable: Boolean, loaded: Number,
                                    total: Number) {
        super(type, bubbles, cancelable, loaded, total);
    }
    override public function get bytesLoaded(): Number {
        return 100;
    }
    override public function get bytesTotal(): Number {
        return 200;
    }
}

// A subclass that sees the value the constructor stores through the setter.
class LoggedExit extends NativeProcessExitEvent {
    public function LoggedExit(type: String, bubbles: Boolean, cancelable: Boolean, code: Number) {
        super(type, bubbles, cancelable, code);
    }
    override public function set exitCode(value: Number): void {
        trace("setter sees " + value);
        super.exitCode = value * 2;
    }
}
