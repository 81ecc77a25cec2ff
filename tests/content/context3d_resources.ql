// The checks of a context's resources and commands in a direct view:
// index buffers up to 983,039 indices (983,040 is 3670, -1 is 2004),
// vertex buffers up to 65,535 vertices of 64 words ((1, 65) is 3670), the
// 4,097th vertex buffer 3691 with memory left; a 10-element constant
// vector with -1 registers sets 2; indices uploaded in two calls complete
// the buffer, a draw after the first is 3601; upload ranges past the end
// are 3669 (an offset equal to the length even with nothing to upload); a
// second dispose does nothing; an unknown opcode is 3620 and a 201st token
// 3629, with their texts. A clear of
// (-1, 2, NaN, 0.5) reads back as red 0, green and blue 255 (alpha raised
// to 255), and a draw with stencil equal to 255 after a clear of stencil
// 300 shows.
package {
    import vantel.display.BitmapData;
    import vantel.display.Sprite;
    import vantel.display.Zeziz3A;
    import vantel.display3D.Context3D;
    import vantel.display3D.IndexBuffer3D;
    import vantel.display3D.Program3D;
    import vantel.display3D.VertexBuffer3D;
    import vantel.events.Event;
    import vantel.utils.ByteArray;
    import vantel.utils.Endian;

    public class Main extends Sprite {
        private var layer: Zeziz3A;

        public function Main() {
            layer = stage.zeziz3As[0];
            layer.addEventListener(Event.CONTEXT3D_CREATE, onCreate);
            layer.requestContext3D();
        }

        private function attempt(label: String, body: Function): void {
            try {
                body();
                trace(label + ": no error");
            } catch (e: Error) {
                trace(label + ": " + e.errorID + (e.errorID == 3629 || e.errorID == 3620 ? " " + e.message : ""));
            }
        }

        private static function token(out: ByteArray, opcode: uint, dn: uint, mask: uint, dt: uint, s1: uint,
                                      t1: uint): void {
            out.writeUnsignedInt(opcode);
            out.writeShort(dn);
            out.writeByte(mask);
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

        private static function program(type: uint, opcode: uint, count: int = 1): ByteArray {
            var out: ByteArray = new ByteArray();
            out.endian = Endian.LITTLE_ENDIAN;
            out.writeByte(0xA0);
            out.writeUnsignedInt(1);
            out.writeByte(0xA1);
            out.writeByte(type);
            if (type == 0) {
                for (var i: int = 1; i < count; i++) token(out, 0, 0, 15, 2, 0, 0); // mov t0, a0
                token(out, opcode, 0, 15, 3, 0, 0); // mov o0, a0
            } else {
                token(out, opcode, 0, 15, 3, 0, 1); // mov o0, c0
            }
            return out;
        }

        private function onCreate(e: Event): void {
            var c: Context3D = layer.context3D;
            c.configureBackBuffer(32, 32, 0, true);
            c.enableErrorChecking = true;

            attempt("983,039 indices", function(): void { c.createIndexBuffer(983039).dispose(); });
            attempt("983,040 indices", function(): void { c.createIndexBuffer(983040); });
            attempt("-1 indices", function(): void { c.createIndexBuffer(-1); });
            attempt("0 indices", function(): void { c.createIndexBuffer(0); });
            attempt("65,535 x 64", function(): void { c.createVertexBuffer(65535, 64).dispose(); });
            attempt("1 x 65", function(): void { c.createVertexBuffer(1, 65); });
            var kept: Array = [];
            attempt("4,096 vertex buffers", function(): void {
                for (var i: int = 0; i < 4096; i++) kept.push(c.createVertexBuffer(1, 1));
            });
            attempt("the 4,097th", function(): void { c.createVertexBuffer(1, 1); });
            for each (var b: VertexBuffer3D in kept) b.dispose();
            attempt("one after disposing them", function(): void { c.createVertexBuffer(1, 1).dispose(); });

            var p: Program3D = c.createProgram();
            attempt("opcode 201", function(): void { p.upload(program(0, 201), program(1, 0)); });
            attempt("200 tokens", function(): void { p.upload(program(0, 0, 200), program(1, 0)); });
            attempt("201 tokens", function(): void { p.upload(program(0, 0, 201), program(1, 0)); });
            p.upload(program(0, 0), program(1, 0));
            c.setProgram(p);
            attempt("10 values, -1 registers", function(): void {
                c.setProgramConstantsFromVector("fragment", 0, Vector.<Number>([1, 1, 1, 1, 0, 0, 0, 0, 9, 9]));
            });
            attempt("3 registers of 10 values", function(): void {
                c.setProgramConstantsFromVector("fragment", 0, Vector.<Number>([1, 1, 1, 1, 0, 0, 0, 0, 9, 9]), 3);
            });

            var vertices: VertexBuffer3D = c.createVertexBuffer(4, 3);
            vertices.uploadFromVector(Vector.<Number>([-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0]), 0, 4);
            attempt("vertices past the end", function(): void {
                vertices.uploadFromVector(Vector.<Number>([0, 0, 0, 0, 0, 0]), 3, 2);
            });
            var bytes: ByteArray = new ByteArray();
            bytes.writeFloat(0);
            attempt("offset at the length, 0 vertices", function(): void {
                vertices.uploadFromByteArray(bytes, 4, 0, 0);
            });
            c.setVertexBufferAt(0, vertices, 0, "float3");
            var indices: IndexBuffer3D = c.createIndexBuffer(6);
            indices.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);
            c.clear(-1, 2, NaN, 0.5, 1, 300);
            attempt("draw with half the indices", function(): void { c.drawTriangles(indices); });
            indices.uploadFromVector(Vector.<uint>([2, 1, 3]), 3, 3);
            attempt("indices past the end", function(): void {
                indices.uploadFromVector(Vector.<uint>([0, 1]), 5, 2);
            });

            var cleared: BitmapData = new BitmapData(32, 32, true, 0);
            c.drawToBitmapData(cleared);
            trace("cleared " + cleared.getPixel32(5, 5).toString(16));

            // Stencil 255 everywhere: a draw where it equals 255 shows c0.
            c.setStencilActions("frontAndBack", "equal");
            c.setStencilReferenceValue(255);
            c.drawTriangles(indices);
            var drawn: BitmapData = new BitmapData(32, 32, true, 0);
            c.drawToBitmapData(drawn);
            trace("stencil equal 255 " + drawn.getPixel32(5, 5).toString(16));
            c.setStencilReferenceValue(254);
            c.clear(0, 0, 0, 1, 1, 255);
            c.drawTriangles(indices);
            c.drawToBitmapData(drawn);
            trace("stencil equal 254 " + drawn.getPixel32(5, 5).toString(16));

            indices.dispose();
            indices.dispose();
            trace("second dispose: nothing");
            c.present();
        }
    }
}
