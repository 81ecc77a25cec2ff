// A 3D context from script in a direct view: requestContext3D needs a
// listener first (3688), a second request with the same arguments makes
// one context and another profile is 3685; x takes 8,191 but not 8,192 or
// NaN (2006). The context draws a coloured quad through a program built
// from shader bytecode written here, over a cleared back buffer; the back
// buffer is read with drawToBitmapData and shown as a Bitmap. Draws before
// a clear, without a program and past the index buffer are silent until
// error checking is on (3692, 3600, 3603). A program in big-endian order is
// 3612, a draw after dispose is silent or 3694 with checking, and
// dispose(true) makes a new context on the next frame, dispose(false) none.
package {
    import vantel.display.Bitmap;
    import vantel.display.BitmapData;
    import vantel.display.Sprite;
    import vantel.display.Zeziz3A;
    import vantel.display3D.Context3D;
    import vantel.display3D.IndexBuffer3D;
    import vantel.display3D.Program3D;
    import vantel.display3D.VertexBuffer3D;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.utils.ByteArray;
    import vantel.utils.Endian;

    public class Main extends Sprite {
        private var layer: Zeziz3A;
        private var created: int = 0;
        private var shown: BitmapData;

        public function Main() {
            layer = stage.zeziz3As[0];
            trace("layers " + stage.zeziz3As.length + ", same list " + (stage.zeziz3As == stage.zeziz3As));
            attempt("no listener", function(): void { layer.requestContext3D("nonsense"); });
            layer.addEventListener(Event.CONTEXT3D_CREATE, onCreate);
            layer.addEventListener(ErrorEvent.ERROR, onError);
            layer.requestContext3D("auto", "baseline");
            layer.requestContext3D("auto", "baseline");
            attempt("other profile", function(): void { layer.requestContext3D("auto", "baselineConstrained"); });
            attempt("bad mode", function(): void { layer.requestContext3D("sideways"); });
            layer.x = 8191;
            trace("x " + layer.x);
            attempt("x 8192", function(): void { layer.x = 8192; });
            attempt("x NaN", function(): void { layer.x = NaN; });
            layer.x = 0;
            trace("context before the frame " + layer.context3D);
        }

        private function attempt(label: String, body: Function): void {
            try {
                body();
                trace(label + ": no error");
            } catch (e: Error) {
                trace(label + ": " + e.errorID);
            }
        }

        // One token: opcode, destination (number, mask, type), two sources
        // (number, swizzle, type).
        private static function token(out: ByteArray, opcode: uint, dn: uint, mask: uint, dt: uint, s1: uint,
                                      t1: uint, s2: uint, t2: uint, two: Boolean): void {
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
            out.writeShort(two ? s2 : 0);
            out.writeByte(0);
            out.writeByte(two ? 0xE4 : 0);
            out.writeByte(two ? t2 : 0);
            out.writeByte(0);
            out.writeShort(0);
        }

        private static function program(type: uint, endian: String): ByteArray {
            var out: ByteArray = new ByteArray();
            out.endian = Endian.LITTLE_ENDIAN;
            out.writeByte(0xA0);
            out.writeUnsignedInt(1);
            out.writeByte(0xA1);
            out.writeByte(type);
            if (type == 0) {
                token(out, 24, 0, 15, 3, 0, 0, 0, 1, true); // m44 o0, a0, c0
                token(out, 0, 0, 15, 4, 1, 0, 0, 0, false); // mov v0, a1
            } else {
                token(out, 0, 0, 15, 3, 0, 4, 0, 0, false); // mov o0, v0
            }
            out.endian = endian;
            return out;
        }

        private function onError(e: ErrorEvent): void {
            trace("error event " + e.errorID);
        }

        private function onCreate(e: Event): void {
            created++;
            var c: Context3D = layer.context3D;
            trace("context3DCreate " + created + ": " + c.driverInfo);
            if (created > 1) {
                c.dispose(false);
                stage.addEventListener(Event.ENTER_FRAME, afterLast);
                return;
            }
            c.configureBackBuffer(64, 48, 0, true);
            var p: Program3D = c.createProgram();
            attempt("big-endian program", function(): void {
                p.upload(program(0, Endian.BIG_ENDIAN), program(1, Endian.LITTLE_ENDIAN));
            });
            p.upload(program(0, Endian.LITTLE_ENDIAN), program(1, Endian.LITTLE_ENDIAN));
            var vertices: VertexBuffer3D = c.createVertexBuffer(4, 7);
            vertices.uploadFromVector(Vector.<Number>([-1, -1, 0, 1, 0, 0, 1, 1, -1, 0, 0, 1, 0, 1,
                                                       -1, 1, 0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1]), 0, 4);
            var indices: IndexBuffer3D = c.createIndexBuffer(6);
            indices.uploadFromVector(Vector.<uint>([0, 1, 2, 2, 1, 3]), 0, 6);
            c.setVertexBufferAt(0, vertices, 0, "float3");
            c.setVertexBufferAt(1, vertices, 3, "float4");
            c.setProgramConstantsFromVector("vertex", 0,
                                            Vector.<Number>([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]));

            // Refused draws are silent, then raise their errors.
            c.drawTriangles(indices);
            c.enableErrorChecking = true;
            attempt("draw before a clear", function(): void { c.drawTriangles(indices); });
            c.clear(0, 0, 0.5, 1);
            attempt("draw without a program", function(): void { c.drawTriangles(indices); });
            c.setProgram(p);
            attempt("past the indices", function(): void { c.drawTriangles(indices, 3, 2); });
            c.drawTriangles(indices);

            shown = new BitmapData(64, 48, true, 0);
            c.drawToBitmapData(shown);
            trace("corners " + hex(shown.getPixel32(0, 0)) + " " + hex(shown.getPixel32(63, 0)) + " " +
                  hex(shown.getPixel32(0, 47)) + " " + hex(shown.getPixel32(63, 47)));
            addChild(new Bitmap(shown));
            c.present();

            c.dispose(true);
            attempt("draw after dispose", function(): void { c.drawTriangles(indices); });
            c.enableErrorChecking = false;
            attempt("quiet draw after dispose", function(): void { c.drawTriangles(indices); });
            attempt("upload after dispose", function(): void { indices.uploadFromVector(Vector.<uint>([0]), 0, 1); });
            indices.dispose();
            indices.dispose();
            trace("driver " + c.driverInfo + ", layer's context " + layer.context3D);
        }

        private function afterLast(e: Event): void {
            stage.removeEventListener(Event.ENTER_FRAME, afterLast);
            trace("after dispose(false): contexts made " + created + ", context " + layer.context3D);
        }

        private static function hex(v: uint): String {
            return v.toString(16);
        }
    }
}
