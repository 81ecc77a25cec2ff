// JPEG XR images of the wide pixel formats, each loaded from its bytes and
// shown one pixel to a pixel, 20 pixels apart in a row from (4, 4): grey
// of 16 bits, RGB of 16 bits a sample, 10-10-10 RGB, shared-exponent RGBE,
// one bit a pixel, half-float RGB and RGBA of 16 bits a sample (the file of
// each comes from gpu_frames_check.py).
package {
    import vantel.utils.ByteArray;

    public class Jxr0 extends ByteArray {}
}
package {
    import vantel.utils.ByteArray;

    public class Jxr1 extends ByteArray {}
}
package {
    import vantel.utils.ByteArray;

    public class Jxr2 extends ByteArray {}
}
package {
    import vantel.utils.ByteArray;

    public class Jxr3 extends ByteArray {}
}
package {
    import vantel.utils.ByteArray;

    public class Jxr4 extends ByteArray {}
}
package {
    import vantel.utils.ByteArray;

    public class Jxr5 extends ByteArray {}
}
package {
    import vantel.utils.ByteArray;

    public class Jxr6 extends ByteArray {}
}

package {
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.IOErrorEvent;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        public function Main() {
            var files:Array = [new Jxr0(), new Jxr1(), new Jxr2(), new Jxr3(), new Jxr4(), new Jxr5(), new Jxr6()];
            for (var i:int = 0; i < files.length; i++) {
                var loader:Loader = new Loader();
                loader.x = 4 + 20 * i;
                loader.y = 4;
                loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                    trace("io error");
                });
                addChild(loader);
                loader.loadBytes(files[i] as ByteArray);
            }
        }
    }
}
