// Textures from script: the creation checks (3681, 3682, 3683 with the
// largest size, 3705, 3711, 3745, 3762, 3766, 2004, 2008), the upload
// checks (3669 for a level one byte short, 3674 past the levels, 3673 for a
// seventh cube side, 2007), the messages of setRenderToTexture, a textured
// quad drawn from a bitmap and read back, a bitmap encoded into a
// compressed texture, a texture drawn into and then
// sampled, 3700 for a level not uploaded and 3713 for a streaming texture
// without its base level; then a constrained context refuses rectangle
// textures (3765) before it looks at the format's profile.
package {
    import vantel.display.BitmapData;
    import vantel.display.Sprite;
    import vantel.display.Zeziz3A;
    import vantel.display3D.Context3D;
    import vantel.display3D.IndexBuffer3D;
    import vantel.display3D.Program3D;
    import vantel.display3D.VertexBuffer3D;
    import vantel.display3D.textures.CubeTexture;
    import vantel.display3D.textures.RectangleTexture;
    import vantel.display3D.textures.Texture;
    import vantel.events.Event;
    import vantel.utils.ByteArray;
    import vantel.utils.Endian;

    public class Main extends Sprite {
        private var layer: Zeziz3A;
        private var created: int = 0;

        public function Main() {
            layer = stage.zeziz3As[0];
            layer.addEventListener(Event.CONTEXT3D_CREATE, onCreate);
            layer.requestContext3D("auto", "baseline");
        }

        private function attempt(label: String, body: Function): void {
            try {
                body();
                trace(label + ": no error");
            } catch (e: Error) {
                trace(label + ": " + e.errorID + " " + e.message);
            }
        }

        // Two register sources: number and type, identity swizzle.
        private static function token(out: ByteArray, opcode: uint, dn: uint, dt: uint, s1: uint, t1: uint,
                                      s2: uint, t2: uint): void {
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
            out.writeShort(s2);
            out.writeByte(0);
            out.writeByte(t2 == 0 ? 0 : 0xE4);
            out.writeByte(t2);
            out.writeByte(0);
            out.writeShort(0);
        }

        // tex oc, v0, fs0 <2d, nearest, mipmap, format> (mip 0 none, 1
        // nearest; format 0 rgba, 1 dxt1).
        private static function texToken(out: ByteArray, mip: uint, format: uint = 0): void {
            out.writeUnsignedInt(40);
            out.writeShort(0);
            out.writeByte(15);
            out.writeByte(3);
            out.writeShort(0);
            out.writeByte(0);
            out.writeByte(0xE4);
            out.writeByte(4);
            out.writeByte(0);
            out.writeShort(0);
            out.writeShort(0);
            out.writeByte(0);
            out.writeByte(0);
            out.writeByte(5);
            out.writeByte(format);
            out.writeByte(0);
            out.writeByte(mip);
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

        private static function vertexProgram(): ByteArray {
            var out: ByteArray = header(0);
            token(out, 0, 0, 3, 0, 0, 0, 0); // mov op, va0
            token(out, 0, 0, 4, 1, 0, 0, 0); // mov v0, va1
            return out;
        }

        private static function fragmentProgram(mip: uint, format: uint = 0): ByteArray {
            var out: ByteArray = header(1);
            texToken(out, mip, format);
            return out;
        }

        private static function hex(v: uint): String {
            return v.toString(16);
        }

        private function onCreate(e: Event): void {
            created++;
            var c: Context3D = layer.context3D;
            if (created == 2) {
                attempt("rectangle in the constrained profile",
                        function(): void { c.createRectangleTexture(4, 4, "bgra", false); });
                return;
            }
            c.configureBackBuffer(32, 32, 0, false);
            attempt("4096 x 4096", function(): void { c.createTexture(4096, 4096, "bgra", false); });
            attempt("cube of 2048", function(): void { c.createCubeTexture(2048, "bgra", false); });
            attempt("2 x 2 compressed", function(): void { c.createTexture(2, 2, "compressed", false); });
            attempt("0 x 4", function(): void { c.createTexture(0, 4, "bgra", false); });
            attempt("6 x 4", function(): void { c.createTexture(6, 4, "bgra", false); });
            attempt("format rgb", function(): void { c.createTexture(4, 4, "rgb", false); });
            attempt("9 streaming levels of 9", function(): void { c.createTexture(256, 256, "bgra", false, 9); });
            attempt("-1 streaming levels", function(): void { c.createTexture(256, 256, "bgra", false, -1); });
            attempt("compressed rectangle", function(): void { c.createRectangleTexture(4, 4, "compressed", false); });
            attempt("20000 x 10 rectangle", function(): void { c.createRectangleTexture(20000, 10, "bgra", false); });

            var wide: Texture = c.createTexture(256, 64, "bgra", false);
            var seven: ByteArray = new ByteArray();
            seven.length = 7;
            attempt("level 7 from 7 bytes", function(): void { wide.uploadFromByteArray(seven, 0, 7); });
            seven.length = 8;
            attempt("level 7 from 8 bytes", function(): void { wide.uploadFromByteArray(seven, 0, 7); });
            attempt("level 7 from offset 1", function(): void { wide.uploadFromByteArray(seven, 1, 7); });
            var square: Texture = c.createTexture(256, 256, "bgra", false);
            var small: BitmapData = new BitmapData(2, 2, false, 0xFF0000);
            attempt("level 9 of 256", function(): void { square.uploadFromBitmapData(small, 9); });
            attempt("level 8 of 256", function(): void { square.uploadFromBitmapData(small, 8); });
            attempt("null bitmap", function(): void { square.uploadFromBitmapData(null); });
            var cube: CubeTexture = c.createCubeTexture(4, "bgra", false);
            attempt("cube side 6", function(): void { cube.uploadFromBitmapData(small, 6); });
            attempt("cube side 5", function(): void { cube.uploadFromBitmapData(small, 5); });
            var rect: RectangleTexture = c.createRectangleTexture(3, 5, "bgra", false);
            attempt("rectangle from 60 bytes", function(): void { seven.length = 60; rect.uploadFromByteArray(seven, 0); });
            attempt("rectangle from 59 bytes", function(): void { seven.length = 59; rect.uploadFromByteArray(seven, 0); });
            square.dispose();
            attempt("upload after dispose", function(): void { square.uploadFromBitmapData(small); });

            attempt("render to null", function(): void { c.setRenderToTexture(null); });
            attempt("render to 2D side 1", function(): void { c.setRenderToTexture(wide, false, 0, 1); });
            attempt("render to cube side 6", function(): void { c.setRenderToTexture(cube, false, 0, 6); });
            attempt("render to cube side -1", function(): void { c.setRenderToTexture(cube, false, 0, -1); });
            attempt("render to rectangle side 1", function(): void { c.setRenderToTexture(rect, false, 0, 1); });
            attempt("render to cube side 5", function(): void { c.setRenderToTexture(cube, false, 0, 5); });
            c.setRenderToBackBuffer();

            // A quad over the back buffer sampling a 2 x 2 texture: four
            // colours, one a quarter each.
            var p: Program3D = c.createProgram();
            p.upload(vertexProgram(), fragmentProgram(0));
            var vertices: VertexBuffer3D = c.createVertexBuffer(4, 4);
            vertices.uploadFromVector(Vector.<Number>([-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0]), 0, 4);
            var indices: IndexBuffer3D = c.createIndexBuffer(6);
            indices.uploadFromVector(Vector.<uint>([0, 1, 2, 2, 1, 3]), 0, 6);
            var colours: BitmapData = new BitmapData(2, 2, false, 0);
            colours.setPixel(0, 0, 0xFF0000);
            colours.setPixel(1, 0, 0x00FF00);
            colours.setPixel(0, 1, 0x0000FF);
            colours.setPixel(1, 1, 0xFFFF00);
            var picture: Texture = c.createTexture(2, 2, "bgra", false);
            picture.uploadFromBitmapData(colours);
            c.setVertexBufferAt(0, vertices, 0, "float2");
            c.setVertexBufferAt(1, vertices, 2, "float2");
            c.setProgram(p);
            c.setTextureAt(0, picture);
            c.enableErrorChecking = true;
            c.clear(0, 0, 0, 1);
            c.drawTriangles(indices);
            var shown: BitmapData = new BitmapData(32, 32, true, 0);
            c.drawToBitmapData(shown);
            trace("quarters " + hex(shown.getPixel32(4, 4)) + " " + hex(shown.getPixel32(28, 4)) + " " +
                  hex(shown.getPixel32(4, 28)) + " " + hex(shown.getPixel32(28, 28)));

            // A bitmap into a compressed texture is encoded into its
            // blocks: 0x3366CC comes back as its 5:6:5 colour widened.
            var packed: Texture = c.createTexture(4, 4, "compressed", false);
            attempt("bitmap into compressed", function(): void {
                packed.uploadFromBitmapData(new BitmapData(4, 4, false, 0x3366CC));
            });
            var dxt: Program3D = c.createProgram();
            dxt.upload(vertexProgram(), fragmentProgram(0, 1));
            c.setProgram(dxt);
            c.setTextureAt(0, packed);
            c.clear(0, 0, 0, 1);
            c.drawTriangles(indices);
            c.drawToBitmapData(shown);
            trace("compressed " + hex(shown.getPixel32(16, 16)));
            c.setProgram(p);

            // Drawn into, then sampled: a 4 x 4 texture cleared green.
            var target: Texture = c.createTexture(4, 4, "bgra", true);
            c.setTextureAt(0, null);
            c.setRenderToTexture(target);
            c.clear(0, 1, 0, 1);
            c.setRenderToBackBuffer();
            c.setTextureAt(0, target);
            c.clear(0, 0, 0, 1);
            c.drawTriangles(indices);
            c.drawToBitmapData(shown);
            trace("drawn into " + hex(shown.getPixel32(16, 16)));

            // Mip-mapped sampling needs every level.
            var levels: Texture = c.createTexture(4, 4, "bgra", false);
            levels.uploadFromBitmapData(new BitmapData(4, 4, false, 0x808080));
            var mipped: Program3D = c.createProgram();
            mipped.upload(vertexProgram(), fragmentProgram(1));
            c.setProgram(mipped);
            c.setTextureAt(0, levels);
            attempt("level 1 missing", function(): void { c.drawTriangles(indices); });
            levels.uploadFromBitmapData(new BitmapData(2, 2, false, 0x808080), 1);
            levels.uploadFromBitmapData(new BitmapData(1, 1, false, 0x808080), 2);
            attempt("all levels", function(): void { c.drawTriangles(indices); });
            var streamed: Texture = c.createTexture(4, 4, "bgra", false, 1);
            streamed.uploadFromBitmapData(new BitmapData(2, 2, false, 0x808080), 1);
            c.setProgram(p);
            c.setTextureAt(0, streamed);
            attempt("streaming without its base level", function(): void { c.drawTriangles(indices); });
            c.setTextureAt(0, null);
            c.present();
            layer.requestContext3D("auto", "baselineConstrained");
        }
    }
}
