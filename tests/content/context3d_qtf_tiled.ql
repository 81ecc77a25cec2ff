// A texture container whose JPEG XR images are stored in tile columns
// (qtf_tiled.qtf of qtf_fixtures.py: 64 x 64 of code 0 in 4 columns, its
// second level in 2), lossless pictures of a known pattern: uploaded into a
// bgra texture at once and on the texture's thread (the columns decoded on
// the context's pool), the quad drawn with it reads back as the pattern
// pixel for pixel; shown by Loader.loadBytes both levels are the pattern.
package {
    import vantel.utils.ByteArray;

    public class Tiled extends ByteArray {}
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
        private var loader: Loader;

        public function Main() {
            layer = stage.zeziz3As[0];
            layer.addEventListener(Event.CONTEXT3D_CREATE, function(e: Event): void {
                c = layer.context3D;
                try {
                    draw();
                } catch (e: Error) {
                    trace("error " + e.errorID + " " + e.message);
                    trace("done");
                }
            });
            loader = new Loader();
            loader.contentLoaderInfo.addEventListener(Event.INIT, function(e: Event): void {
                var b: BitmapData = (loader.content as Bitmap).bitmapData;
                trace("as a bitmap " + b.width + " x " + b.height + ": level 0 " + off(b, 0, 0, 0, 64) +
                      " pixels off the pattern, level 1 " + off(b, 0, 64, 1, 32));
                layer.requestContext3D("auto", "baseline");
            });
            loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e: IOErrorEvent): void {
                trace("io error " + e.text);
                trace("done");
            });
            loader.loadBytes(new Tiled());
        }

        // The picture of level l at (x, y): b = 4x << l, g = 4y << l,
        // r = 3x + 5y + 64l.
        private static function pattern(x: int, y: int, l: int): uint {
            var b: uint = (4 * x << l) & 255, g: uint = (4 * y << l) & 255, r: uint = (3 * x + 5 * y + 64 * l) & 255;
            return 0xFF000000 | r << 16 | g << 8 | b;
        }

        // The pixels of the side x side square at (left, top) of p that are
        // not level l's pattern.
        private static function off(p: BitmapData, left: int, top: int, l: int, side: int): int {
            var n: int = 0;
            for (var y: int = 0; y < side; y++)
                for (var x: int = 0; x < side; x++)
                    if (p.getPixel32(left + x, top + y) != pattern(x, y, l)) n++;
            return n;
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

        private function drawn(texture: Texture): BitmapData {
            c.setProgram(program(0));
            c.setTextureAt(0, texture);
            c.clear(0, 0, 0, 1);
            c.drawTriangles(indices);
            var out: BitmapData = new BitmapData(64, 64, true, 0);
            c.drawToBitmapData(out);
            return out;
        }

        private function draw(): void {
            c.configureBackBuffer(64, 64, 0, false);
            var vertices: VertexBuffer3D = c.createVertexBuffer(4, 4);
            vertices.uploadFromVector(Vector.<Number>([-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0]), 0, 4);
            indices = c.createIndexBuffer(6);
            indices.uploadFromVector(Vector.<uint>([0, 1, 2, 2, 1, 3]), 0, 6);
            c.setVertexBufferAt(0, vertices, 0, "float2");
            c.setVertexBufferAt(1, vertices, 2, "float2");

            var now: Texture = c.createTexture(64, 64, "bgra", false);
            now.uploadCompressedTextureFromByteArray(new Tiled(), 0);
            trace("uploaded at once, drawn: " + off(drawn(now), 0, 0, 0, 64) + " of 4096 pixels off the pattern");

            var later: Texture = c.createTexture(64, 64, "bgra", false);
            later.addEventListener(Event.TEXTURE_READY, function(e: Event): void {
                trace("uploaded on the texture's thread, drawn: " + off(drawn(later), 0, 0, 0, 64) +
                      " of 4096 pixels off the pattern");
                trace("done");
            });
            later.addEventListener(ErrorEvent.ERROR, function(e: ErrorEvent): void {
                trace("on the texture's thread: error " + e.errorID);
                trace("done");
            });
            later.uploadCompressedTextureFromByteArray(new Tiled(), 0, true);
        }
    }
}
