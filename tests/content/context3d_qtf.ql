// Texture containers uploaded from script into the textures of a 3D
// context: a 32 x 32 container of raw block families (pseudo-random DXT1,
// PVRTC and ETC1 blocks) uploaded at once into a compressed texture takes
// the device's DXT family, and the quad drawn with it reads back as the
// container's DXT family decoded as a bitmap by Loader.loadBytes (each
// channel within 1, the two decoders rounding the interpolated colours
// apart); the same container uploaded asynchronously is ready at a later
// poll and draws the same. Then the upload's errors: an offset read as
// negative and a declared length past the array (3669), another signature
// and a long form of version 0 (3677), a cube container for a 2D texture
// and a container for a bgra texture (3675), one of another size (3679), a
// cube of unequal sides (3678); a second asynchronous upload overtakes the
// first (one event), and textures disposed while their decodes are pending
// report 3677 at the next poll, the cube's too. A level absent from the
// container keeps the pixels it had. A cube of JPEG XR faces uploads at
// once and asynchronously.
package {
    import vantel.utils.ByteArray;

    // The JPEG XR cube container of qtf_fixtures.py.
    public class CubeBytes extends ByteArray {}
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
    import vantel.display3D.textures.CubeTexture;
    import vantel.display3D.textures.Texture;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.utils.ByteArray;
    import vantel.utils.Endian;

    public class Main extends Sprite {
        private var layer: Zeziz3A;
        private var c: Context3D;
        private var frame: int = 0;
        private var decoded: BitmapData;
        private var indices: IndexBuffer3D;
        private var overtaken: int = 0;
        private var seed: uint = 12345;

        public function Main() {
            layer = stage.zeziz3As[0];
            layer.addEventListener(Event.CONTEXT3D_CREATE, onCreate);
            layer.requestContext3D("auto", "baseline");
            addEventListener(Event.ENTER_FRAME, function(e: Event): void { frame++; });
        }

        private function attempt(label: String, body: Function): void {
            try {
                body();
                trace(label + ": no error");
            } catch (e: Error) {
                trace(label + ": " + e.errorID + " " + e.message);
            }
        }

        private function random(): uint {
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
            return seed >> 8;
        }

        private function section(out: ByteArray, count: int): void {
            out.writeByte(count >> 16);
            out.writeByte(count >> 8);
            out.writeByte(count);
            for (var i: int = 0; i < count; i++) out.writeByte(random());
        }

        // Code 3 (raw block families), 2^exponent square, one level; a cube
        // when cube is set; the header's declared length exact.
        private function container(exponent: int, cube: Boolean = false, heightExponent: int = -1): ByteArray {
            var body: ByteArray = new ByteArray();
            var h: int = heightExponent < 0 ? exponent : heightExponent;
            for each (var b: int in [cube ? 0x83 : 3, exponent, h, 1]) body.writeByte(b);
            var blocks: int = Math.max(1, (1 << exponent) / 4) * Math.max(1, (1 << h) / 4);
            var pvrtcBlocks: int = Math.max(2, (1 << exponent) / 4) * Math.max(2, (1 << h) / 4);
            for (var face: int = 0; face < (cube ? 6 : 1); face++) {
                section(body, blocks * 8);
                section(body, pvrtcBlocks * 8);
                section(body, blocks * 8);
            }
            var out: ByteArray = new ByteArray();
            for each (var s: int in [0x51, 0x54, 0x46, body.length >> 16, body.length >> 8, body.length])
                out.writeByte(s);
            out.writeBytes(body);
            return out;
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

        // mov op, va0; mov v0, va1 / tex oc, v0, fs0 <2d, nearest, dxt1>.
        private function program(): Program3D {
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
            fragment.writeShort(0);
            fragment.writeByte(0);
            fragment.writeByte(0);
            fragment.writeByte(5);
            fragment.writeByte(1);
            fragment.writeByte(0);
            fragment.writeByte(0);
            var p: Program3D = c.createProgram();
            p.upload(vertex, fragment);
            return p;
        }

        // Draws texture over the back buffer and counts the pixels with a
        // channel more than 1 away from the decoded container.
        private function compare(label: String, texture: Texture): void {
            c.setTextureAt(0, texture);
            c.clear(0, 0, 0, 1);
            c.drawTriangles(indices);
            var shown: BitmapData = new BitmapData(32, 32, true, 0);
            c.drawToBitmapData(shown);
            var off: int = 0;
            for (var y: int = 0; y < 32; y++) {
                for (var x: int = 0; x < 32; x++) {
                    var a: uint = shown.getPixel32(x, y), b: uint = decoded.getPixel32(x, y);
                    for (var shift: int = 0; shift < 32; shift += 8) {
                        if (Math.abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 1) {
                            off++;
                            break;
                        }
                    }
                }
            }
            trace(label + ": " + off + " of 1024 pixels off the decoded container");
        }

        private function onCreate(e: Event): void {
            c = layer.context3D;
            c.configureBackBuffer(32, 32, 0, false);
            var vertices: VertexBuffer3D = c.createVertexBuffer(4, 4);
            vertices.uploadFromVector(Vector.<Number>([-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0]), 0, 4);
            indices = c.createIndexBuffer(6);
            indices.uploadFromVector(Vector.<uint>([0, 1, 2, 2, 1, 3]), 0, 6);
            c.setVertexBufferAt(0, vertices, 0, "float2");
            c.setVertexBufferAt(1, vertices, 2, "float2");
            c.setProgram(program());

            var bytes: ByteArray = container(5);
            var loader: Loader = new Loader();
            loader.contentLoaderInfo.addEventListener(Event.INIT, function(e: Event): void {
                decoded = (loader.content as Bitmap).bitmapData;
                trace("as a bitmap " + decoded.width + " x " + decoded.height);
                draw(bytes);
            });
            loader.loadBytes(bytes);
        }

        private function draw(bytes: ByteArray): void {
            var now: Texture = c.createTexture(32, 32, "compressed", false);
            attempt("at once", function(): void { now.uploadCompressedTextureFromByteArray(bytes, 0); });
            compare("at once", now);

            var t: Texture = c.createTexture(32, 32, "compressed", false);
            attempt("offset read as negative",
                    function(): void { t.uploadCompressedTextureFromByteArray(bytes, 0xFFFFFFFF); });
            var cut: ByteArray = new ByteArray();
            cut.writeBytes(bytes, 0, bytes.length - 1);
            attempt("declared length past the array", function(): void { t.uploadCompressedTextureFromByteArray(cut, 0); });
            var other: ByteArray = new ByteArray();
            other.writeBytes(bytes);
            other[2] = 0x58;
            attempt("another signature", function(): void { t.uploadCompressedTextureFromByteArray(other, 0); });
            var long: ByteArray = new ByteArray();
            for each (var b: int in [0x51, 0x54, 0x46, 0, 0, 0, 0xFF, 0, 0, 0, 0, 4, 3, 5, 5, 1])
                long.writeByte(b);
            attempt("long form of version 0", function(): void { t.uploadCompressedTextureFromByteArray(long, 0); });
            attempt("cube container for a 2D texture",
                    function(): void { t.uploadCompressedTextureFromByteArray(container(5, true), 0); });
            var plain: Texture = c.createTexture(32, 32, "bgra", false);
            attempt("blocks for a bgra texture",
                    function(): void { plain.uploadCompressedTextureFromByteArray(bytes, 0); });
            attempt("a 16 x 16 container", function(): void { t.uploadCompressedTextureFromByteArray(container(4), 0); });
            var cube: CubeTexture = c.createCubeTexture(32, "compressed", false);
            attempt("cube container for a cube",
                    function(): void { cube.uploadCompressedTextureFromByteArray(container(5, true), 0); });
            attempt("cube of 32 x 16 sides",
                    function(): void { cube.uploadCompressedTextureFromByteArray(container(5, true, 4), 0); });

            // Level 0 absent from a container of two levels: the texture
            // keeps the colour a bitmap gave it.
            var kept: Texture = c.createTexture(32, 32, "compressed", false);
            kept.uploadFromBitmapData(new BitmapData(32, 32, false, 0x3366CC));
            var absent: ByteArray = new ByteArray();
            for each (var a: int in [0x51, 0x54, 0x46, 0, 0, 0, 3, 5, 5, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]) absent.writeByte(a);
            section(absent, 16 * 8);
            section(absent, 16 * 8);
            section(absent, 16 * 8);
            absent[5] = absent.length - 6;
            absent[4] = (absent.length - 6) >> 8;
            attempt("level 0 absent", function(): void { kept.uploadCompressedTextureFromByteArray(absent, 0); });
            c.setTextureAt(0, kept);
            c.clear(0, 0, 0, 1);
            c.drawTriangles(indices);
            var shown: BitmapData = new BitmapData(32, 32, true, 0);
            c.drawToBitmapData(shown);
            trace("level 0 kept " + shown.getPixel32(0, 0).toString(16) + " " + shown.getPixel32(31, 31).toString(16));

            var gone: Texture = c.createTexture(32, 32, "compressed", false);
            gone.addEventListener(ErrorEvent.ERROR, function(e: ErrorEvent): void {
                trace("2D disposed while pending: " + e.errorID + " " + e.text);
            });
            gone.uploadCompressedTextureFromByteArray(bytes, 0, true);
            gone.dispose();
            var goneCube: CubeTexture = c.createCubeTexture(32, "compressed", false);
            goneCube.addEventListener(ErrorEvent.ERROR, function(e: ErrorEvent): void {
                trace("cube disposed while pending: " + e.errorID + " " + e.text);
                asynchronously(bytes);
            });
            goneCube.uploadCompressedTextureFromByteArray(container(5, true), 0, true);
            goneCube.dispose();
        }

        private function asynchronously(bytes: ByteArray): void {
            var later: Texture = c.createTexture(32, 32, "compressed", false);
            var returned: Boolean = false;
            var asked: int = frame;
            later.addEventListener(Event.TEXTURE_READY, function(e: Event): void {
                trace("ready after the call returned: " + returned + ", on a later frame: " + (frame > asked));
                compare("asynchronously", later);
                overtake(bytes);
            });
            later.uploadCompressedTextureFromByteArray(bytes, 0, true);
            returned = true;
        }

        private function overtake(bytes: ByteArray): void {
            var twice: Texture = c.createTexture(32, 32, "compressed", false);
            var first: int = -1;
            twice.addEventListener(Event.TEXTURE_READY, function(e: Event): void {
                overtaken++;
                if (first < 0) first = frame;
            });
            twice.uploadCompressedTextureFromByteArray(bytes, 0, true);
            twice.uploadCompressedTextureFromByteArray(bytes, 0, true);
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                if (first >= 0 && frame == first + 3) {
                    trace("two uploads, events: " + overtaken);
                    jpegXrCube();
                }
            });
        }

        // A cube of JPEG XR faces, at once and on the texture's thread.
        private function jpegXrCube(): void {
            var bytes: ByteArray = new CubeBytes();
            var now: CubeTexture = c.createCubeTexture(8, "bgra", false);
            attempt("JPEG XR cube at once", function(): void { now.uploadCompressedTextureFromByteArray(bytes, 0); });
            var later: CubeTexture = c.createCubeTexture(8, "bgra", false);
            var returned: Boolean = false;
            later.addEventListener(Event.TEXTURE_READY, function(e: Event): void {
                trace("JPEG XR cube ready after the call returned: " + returned);
                trace("done");
            });
            later.uploadCompressedTextureFromByteArray(bytes, 0, true);
            returned = true;
        }
    }
}
