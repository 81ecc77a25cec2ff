package {
    import vantel.display3D.Context3D;
    import vantel.display3D.IndexBuffer3D;
    import vantel.display3D.Program3D;
    import vantel.display3D.VertexBuffer3D;
    import vantel.utils.ByteArray;
    import vantel.utils.Endian;

    // Frames of many small draws: the program and the vertex buffer change
    // every 100 draws.
    public class DrawsBench {
        public static var context: Context3D;
        static var programs: Vector.<Program3D> = new Vector.<Program3D>();
        static var buffers: Vector.<VertexBuffer3D> = new Vector.<VertexBuffer3D>();
        static var indices: IndexBuffer3D;

        // mov-like token: opcode, destination (number, type), one source
        // (number, type).
        static function token(out: ByteArray, opcode: uint, dn: uint, dt: uint, s1: uint, t1: uint): void {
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

        static function shader(type: uint, fromConstant: Boolean): ByteArray {
            var out: ByteArray = new ByteArray();
            out.endian = Endian.LITTLE_ENDIAN;
            out.writeByte(0xA0);
            out.writeUnsignedInt(1);
            out.writeByte(0xA1);
            out.writeByte(type);
            if (type == 0) {
                token(out, 0, 0, 3, 0, 0); // mov op, va0
                token(out, 0, 0, 4, 1, 0); // mov v0, va1
            } else {
                token(out, 0, 0, 3, 0, fromConstant ? 1 : 4); // mov oc, fc0 or v0
            }
            return out;
        }

        public static function prepare(count: int): Number {
            context.configureBackBuffer(64, 64, 0, false);
            for (var k: int = 0; k < 2; k++) {
                var p: Program3D = context.createProgram();
                p.upload(shader(0, false), shader(1, k == 1));
                programs.push(p);
                var b: VertexBuffer3D = context.createVertexBuffer(3, 6);
                b.uploadFromVector(Vector.<Number>([-0.1 * (k + 1), 0, 1, 0, 0, 1, 0, 0.1, 0, 1, 0, 1,
                                                    0.1, 0, 0, 0, 1, 1]), 0, 3);
                buffers.push(b);
            }
            indices = context.createIndexBuffer(3);
            indices.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);
            context.setProgramConstantsFromVector("fragment", 0, Vector.<Number>([1, 0.5, 0.25, 1]));
            return programs.length;
        }

        // One frame of count draws.
        public static function frame(count: int): Number {
            context.clear(0, 0, 0, 1);
            for (var i: int = 0; i < count; i++) {
                if (i % 100 == 0) {
                    var k: int = int(i / 100) % 2;
                    context.setProgram(programs[k]);
                    context.setVertexBufferAt(0, buffers[k], 0, "float2");
                    context.setVertexBufferAt(1, buffers[k], 2, "float4");
                }
                context.drawTriangles(indices, 0, 1);
            }
            context.present();
            return count;
        }
    }
}
