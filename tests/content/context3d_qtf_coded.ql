// Texture containers whose block families are coded (index bits and flags
// in LZMA planes, endpoint colours in JPEG XR images) against twins holding
// the same blocks raw, made by the reader's tests (QtfCodedTest): each
// shows as the same bitmap through Loader.loadBytes, and uploaded into a
// compressed texture (code 2, at once) or a compressedAlpha texture
// (code 4, on the texture's thread) draws the same pixels as its twin. A
// container of YCoCg blocks fits no texture format under the strict checks.
package {
    import vantel.utils.ByteArray;

    public class Coded2 extends ByteArray {}
    public class Twin2 extends ByteArray {}
    public class Coded4 extends ByteArray {}
    public class Twin4 extends ByteArray {}
}

package {
    import vantel.display.Bitmap;
    import vantel.display.BitmapData;
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.display.Zeziz3A;
    import vantel.display3D.Context3D;
    import vantel.display3D.IndexBuffer3D;
    import vantel.display3D.Program3D;
    import vantel.display3D.VertexBuffer3D;
    import vantel.display3D.textures.Texture;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.utils.ByteArray;
    import vantel.utils.Endian;

    public class Main extends Sprite {
        private var layer: Zeziz3A;
        private var c: Context3D;
        private var indices: IndexBuffer3D;
        private var shown: Object = {};
        private var bitmapsShown: Boolean = false;
        // The loaders stay reachable until their images are shown.
        private var loaders: Array = [];

        public function Main() {
            layer = stage.zeziz3As[0];
            layer.addEventListener(Event.CONTEXT3D_CREATE, function(e: Event): void {
                c = layer.context3D;
                if (bitmapsShown) onCreate();
            });
            layer.requestContext3D("auto", "baseline");
            show("code 2", new Coded2());
            show("code 2 twin", new Twin2());
            show("code 4", new Coded4());
            show("code 4 twin", new Twin4());
        }

        // Both bitmaps of a pair shown: their sizes and the pixels that differ.
        private function show(label: String, bytes: ByteArray): void {
            var loader: Loader = new Loader();
            loaders.push(loader);
            loader.contentLoaderInfo.addEventListener(Event.INIT, function(e: Event): void {
                shown[label] = (loader.content as Bitmap).bitmapData;
                for each (var name: String in ["code 2", "code 2 twin", "code 4", "code 4 twin"])
                    if (!shown[name]) return;
                for each (var code: String in ["code 2", "code 4"]) {
                    var a: BitmapData = shown[code], b: BitmapData = shown[code + " twin"];
                    trace(code + " as a bitmap " + a.width + " x " + a.height + ", its twin " + b.width + " x " + b.height +
                          ": " + differing(a, b) + " pixels differ");
                }
                bitmapsShown = true;
                if (c) onCreate();
            });
            loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e: IOErrorEvent): void {
                trace(label + ": io error " + e.text);
                trace("done");
            });
            loader.loadBytes(bytes);
        }

        private static function differing(a: BitmapData, b: BitmapData): int {
            var off: int = 0;
            for (var y: int = 0; y < a.height; y++)
                for (var x: int = 0; x < a.width; x++)
                    if (a.getPixel32(x, y) != b.getPixel32(x, y)) off++;
            return off;
        }

        private static function token(out: ByteArray, opcode: uint, dn: uint, dt: uint, s1: uint, t1: uint): void {
            out.writeUnsignedInt(opcode);
            out.writeShort(dn);
            out.writeByte(15);
            out.writeByte(dt);
            out.writeShort(s1);
            out.writeByte(0);
            out.writeByte(0xE4);
            out.writeByte(t1);
            out.writeByte(0);
            out.writeShort(0);
            out.writeUnsignedInt(0);
            out.writeUnsignedInt(0);
        }

        private static function header(type: uint): ByteArray {
            var out: ByteArray = new ByteArray();
            out.endian = Endian.LITTLE_ENDIAN;
            out.writeByte(0xA0);
            out.writeUnsignedInt(1);
            out.writeByte(0xA1);
            out.writeByte(type);
            return out;
        }

        // mov op, va0; mov v0, va1 / tex oc, v0, fs0 <2d, nearest, format>
        // (format 1 dxt1, 2 dxt5).
        private function program(format: int): Program3D {
            var vertex: ByteArray = header(0);
            token(vertex, 0, 0, 3, 0, 0);
            token(vertex, 0, 0, 4, 1, 0);
            var fragment: ByteArray = header(1);
            fragment.writeUnsignedInt(40);
            fragment.writeShort(0);
            fragment.writeByte(15);
            fragment.writeByte(3);
            fragment.writeShort(0);
            fragment.writeByte(0);
            fragment.writeByte(0xE4);
            fragment.writeByte(4);
            fragment.writeByte(0);
            fragment.writeShort(0);
            for each (var b: int in [0, 0, 0, 0, 5, format, 0, 0]) fragment.writeByte(b);
            var p: Program3D = c.createProgram();
            p.upload(vertex, fragment);
            return p;
        }

        private function drawn(texture: Texture, format: int): BitmapData {
            c.setProgram(program(format));
            c.setTextureAt(0, texture);
            c.clear(0, 0, 0, 1);
            c.drawTriangles(indices);
            var out: BitmapData = new BitmapData(32, 32, true, 0);
            c.drawToBitmapData(out);
            return out;
        }

        // Any error ends the case with its number, rather than leaving it
        // to run out of frames.
        private function onCreate(): void {
            try {
                draw();
            } catch (e: Error) {
                trace("error " + e.errorID + " " + e.message);
                trace("done");
            }
        }

        private function draw(): void {
            c.configureBackBuffer(32, 32, 0, false);
            var vertices: VertexBuffer3D = c.createVertexBuffer(4, 4);
            vertices.uploadFromVector(Vector.<Number>([-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0]), 0, 4);
            indices = c.createIndexBuffer(6);
            indices.uploadFromVector(Vector.<uint>([0, 1, 2, 2, 1, 3]), 0, 6);
            c.setVertexBufferAt(0, vertices, 0, "float2");
            c.setVertexBufferAt(1, vertices, 2, "float2");

            var coded: Texture = c.createTexture(32, 32, "compressed", false);
            coded.uploadCompressedTextureFromByteArray(new Coded2(), 0);
            var twin: Texture = c.createTexture(32, 32, "compressed", false);
            twin.uploadCompressedTextureFromByteArray(new Twin2(), 0);
            var a: BitmapData = drawn(coded, 1), b: BitmapData = drawn(twin, 1);
            trace("code 2 drawn: " + differing(a, b) + " of 1024 pixels differ from its twin's, " + distinct(a) +
                  " colours");

            var later: Texture = c.createTexture(32, 32, "compressedAlpha", false);
            var alphaTwin: Texture = c.createTexture(32, 32, "compressedAlpha", false);
            alphaTwin.uploadCompressedTextureFromByteArray(new Twin4(), 0);
            later.addEventListener(Event.TEXTURE_READY, function(e: Event): void {
                var a: BitmapData = drawn(later, 2), b: BitmapData = drawn(alphaTwin, 2);
                trace("code 4 drawn: " + differing(a, b) + " of 1024 pixels differ from its twin's, " + distinct(a) +
                      " colours");
                ycocg();
                trace("done");
            });
            later.addEventListener(ErrorEvent.ERROR, function(e: ErrorEvent): void {
                trace("code 4 on the texture's thread: error " + e.errorID);
                trace("done");
            });
            later.uploadCompressedTextureFromByteArray(new Coded4(), 0, true);
        }

        // The colours a picture holds: a random picture has hundreds.
        private static function distinct(p: BitmapData): int {
            var seen: Object = {}, n: int = 0;
            for (var y: int = 0; y < p.height; y++)
                for (var x: int = 0; x < p.width; x++) {
                    var k: String = p.getPixel32(x, y).toString(16);
                    if (!seen[k]) {
                        seen[k] = true;
                        n++;
                    }
                }
            return n;
        }

        // Code 4's container with its format byte turned into code 10.
        private function ycocg(): void {
            var bytes: ByteArray = new Coded4();
            bytes[bytes[6] == 0xFF ? 12 : 6] = 10;
            var t: Texture = c.createTexture(32, 32, "compressedAlpha", false);
            try {
                t.uploadCompressedTextureFromByteArray(bytes, 0);
                trace("YCoCg blocks: no error");
            } catch (e: Error) {
                trace("YCoCg blocks: " + e.errorID);
            }
        }
    }
}
