package {
    import vantel.display.BitmapData;
    import vantel.display.Sprite;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.geom.Rectangle;
    import vantel.media.CameraRoll;

    // A 64 x 48 bitmap saved into the device's photo album: its left half
    // opaque red, its right half half-transparent green over a blue bottom
    // quarter. Traces what the album answers; null and a disposed bitmap
    // are refused at once.
    public class Main extends Sprite {
        public function Main() {
            var picture: BitmapData = new BitmapData(64, 48, true, 0);
            picture.fillRect(new Rectangle(0, 0, 32, 48), 0xFFFF0000);
            picture.fillRect(new Rectangle(32, 0, 32, 36), 0x8000FF00);
            picture.fillRect(new Rectangle(32, 36, 32, 12), 0xFF0000FF);
            trace("supportsAddBitmapData " + CameraRoll.supportsAddBitmapData);
            var roll: CameraRoll = new CameraRoll();
            roll.addEventListener(Event.COMPLETE, function (e: Event): void { trace("complete"); });
            roll.addEventListener(ErrorEvent.ERROR, function (e: ErrorEvent): void {
                trace("error " + e.errorID);
            });
            roll.addBitmapData(picture);
            trace("asked");
            var gone: BitmapData = new BitmapData(4, 4);
            gone.dispose();
            for each (var refused: BitmapData in [null, gone]) {
                try {
                    roll.addBitmapData(refused);
                } catch (e: Error) {
                    trace((refused ? "disposed" : "null") + ": " + e.errorID);
                }
            }
        }
    }
}
