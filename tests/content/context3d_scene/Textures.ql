// Four textured quadrants of a 64 x 64 back buffer at the stage's origin:
// a mip-mapped 2D texture repeated small enough to sample its third level,
// a cube map looked up along directions that cross five of its sides, a
// rectangle texture, and a texture drawn into first and sampled after.
// Texels are given as bytes, blue, green, red, alpha.
package {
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
        private var c: Context3D;
        private var plain: Program3D;
        private var programs: Vector.<Program3D> = new Vector.<Program3D>();
        private var quads: Vector.<VertexBuffer3D> = new Vector.<VertexBuffer3D>();
        private var indices: IndexBuffer3D;
        private var triangle: VertexBuffer3D;
        private var triangleIndices: IndexBuffer3D;
        private var mipped: Texture;
        private var cube: CubeTexture;
        private var rect: RectangleTexture;
        private var target: Texture;
        private var frames: int = 0;

        public function Main() {
            stage.color = 0;
            layer = stage.zeziz3As[0];
            layer.addEventListener(Event.CONTEXT3D_CREATE, onCreate);
            layer.requestContext3D();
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
            for (var i: int = 0; i < 8; i++) out.writeByte(0);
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
            token(out, 0, 0, 3, 0, 0); // mov op, va0
            token(out, 0, 0, 4, 1, 0); // mov v0, va1
            return out;
        }

        private static function colourProgram(): ByteArray {
            var out: ByteArray = header(1);
            token(out, 0, 0, 3, 0, 4); // mov oc, v0
            return out;
        }

        // tex oc, v0, fs0 with the sampler's dimension, wrap, mip filter
        // and filter.
        private static function textureProgram(dimension: uint, wrap: uint, mip: uint, filter: uint): ByteArray {
            var out: ByteArray = header(1);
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
            out.writeByte(dimension << 4);
            out.writeByte(wrap << 4);
            out.writeByte(mip | (filter << 4));
            return out;
        }

        private static function solid(side: int, b: int, g: int, r: int): ByteArray {
            var out: ByteArray = new ByteArray();
            for (var i: int = 0; i < side * side; i++) {
                out.writeByte(b);
                out.writeByte(g);
                out.writeByte(r);
                out.writeByte(255);
            }
            return out;
        }

        private function program(fragment: ByteArray): Program3D {
            var p: Program3D = c.createProgram();
            p.upload(vertexProgram(), fragment);
            return p;
        }

        // A quad from (x0, y0) to (x1, y1) in clip space, its corners'
        // coordinates given top left, top right, bottom left, bottom right.
        private function quad(x0: Number, y0: Number, x1: Number, y1: Number, coords: Array): VertexBuffer3D {
            var b: VertexBuffer3D = c.createVertexBuffer(4, 5);
            var corners: Array = [x0, y1, x1, y1, x0, y0, x1, y0];
            var v: Vector.<Number> = new Vector.<Number>();
            for (var i: int = 0; i < 4; i++) {
                v.push(corners[i * 2], corners[i * 2 + 1], coords[i * 3], coords[i * 3 + 1], coords[i * 3 + 2]);
            }
            b.uploadFromVector(v, 0, 4);
            return b;
        }

        private function onCreate(e: Event): void {
            c = layer.context3D;
            c.configureBackBuffer(64, 64, 0, false);
            plain = program(colourProgram());
            programs.push(program(textureProgram(0, 1, 2, 1)), program(textureProgram(1, 0, 0, 1)),
                          program(textureProgram(0, 0, 0, 0)), program(textureProgram(0, 0, 0, 1)));
            quads.push(quad(-1, 0, 0, 1, [0, 0, 0, 16, 0, 0, 0, 16, 0, 16, 16, 0]),
                       quad(0, 0, 1, 1, [-1.5, 1.5, 1, 1.5, 1.5, 1, -1.5, -1.5, 1, 1.5, -1.5, 1]),
                       quad(-1, -1, 0, 0, [0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0]),
                       quad(0, -1, 1, 0, [0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0]));
            indices = c.createIndexBuffer(6);
            indices.uploadFromVector(Vector.<uint>([0, 1, 2, 2, 1, 3]), 0, 6);
            triangle = c.createVertexBuffer(3, 5);
            triangle.uploadFromVector(Vector.<Number>([-1, -1, 1, 0, 0, 1, -1, 1, 1, 0, 0, 1, 0, 0, 1]), 0, 3);
            triangleIndices = c.createIndexBuffer(3);
            triangleIndices.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);

            // Level 0 a checker of red and yellow, then green, blue, white.
            mipped = c.createTexture(8, 8, "bgra", false);
            var checker: ByteArray = new ByteArray();
            for (var i: int = 0; i < 64; i++) {
                var yellow: Boolean = ((i % 8) + int(i / 8)) % 2 == 1;
                checker.writeByte(0);
                checker.writeByte(yellow ? 255 : 0);
                checker.writeByte(255);
                checker.writeByte(255);
            }
            mipped.uploadFromByteArray(checker, 0, 0);
            mipped.uploadFromByteArray(solid(4, 0, 255, 0), 0, 1);
            mipped.uploadFromByteArray(solid(2, 255, 0, 0), 0, 2);
            mipped.uploadFromByteArray(solid(1, 255, 255, 255), 0, 3);
            // Each side a colour of its own, at every level.
            cube = c.createCubeTexture(4, "bgra", false);
            var sides: Array = [[0, 0, 255], [0, 255, 0], [255, 0, 0], [0, 255, 255], [255, 0, 255], [255, 255, 0]];
            for (var side: int = 0; side < 6; side++)
                for (var level: int = 0; level < 3; level++)
                    cube.uploadFromByteArray(solid(4 >> level, sides[side][0], sides[side][1], sides[side][2]), 0,
                                             side, level);
            rect = c.createRectangleTexture(3, 5, "bgra", false);
            var texels: ByteArray = new ByteArray();
            for (var y: int = 0; y < 5; y++)
                for (var x: int = 0; x < 3; x++) {
                    texels.writeByte(200);
                    texels.writeByte(y * 50);
                    texels.writeByte(x * 80);
                    texels.writeByte(255);
                }
            rect.uploadFromByteArray(texels, 0);
            target = c.createTexture(8, 8, "bgra", true);
            stage.addEventListener(Event.ENTER_FRAME, draw);
        }

        private function draw(e: Event): void {
            frames++;
            // The target: cleared, a triangle of red, yellow and blue corners
            // drawn into it.
            c.setTextureAt(0, null);
            c.setRenderToTexture(target);
            c.clear(0.2, 0.6, 0.4, 1);
            c.setProgram(plain);
            c.setVertexBufferAt(0, triangle, 0, "float2");
            c.setVertexBufferAt(1, triangle, 2, "float3");
            c.drawTriangles(triangleIndices);
            c.setRenderToBackBuffer();
            c.clear(0, 0, 0, 1);
            var textures: Array = [mipped, cube, rect, target];
            for (var k: int = 0; k < 4; k++) {
                c.setTextureAt(0, textures[k]);
                c.setProgram(programs[k]);
                c.setVertexBufferAt(0, quads[k], 0, "float2");
                c.setVertexBufferAt(1, quads[k], 2, "float3");
                c.drawTriangles(indices);
            }
            c.present();
            trace("frame " + frames + " drawn");
        }
    }
}
