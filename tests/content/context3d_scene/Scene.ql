// A 3D scene drawn every frame on the stage's Zeziz3A under 2D content:
// an opaque quad that marks the stencil, a triangle behind it (depth), one
// wound the other way (culled), and a translucent triangle blended over the
// marked area inside a scissor; the vertices go through a Matrix3D. Over it
// the stage shows a yellow square and a translucent blue bar on its
// background colour. Traces what the frames are compared with.
package {
    import vantel.display.Sprite;
    import vantel.display.Zeziz3A;
    import vantel.display3D.Context3D;
    import vantel.display3D.IndexBuffer3D;
    import vantel.display3D.Program3D;
    import vantel.display3D.VertexBuffer3D;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.geom.Matrix3D;
    import vantel.geom.Rectangle;
    import vantel.utils.ByteArray;
    import vantel.utils.Endian;

    public class Main extends Sprite {
        private var layer: Zeziz3A;
        private var c: Context3D;
        private var program: Program3D;
        private var quad: VertexBuffer3D;
        private var triangles: VertexBuffer3D;
        private var quadIndices: IndexBuffer3D;
        private var behind: IndexBuffer3D;
        private var culled: IndexBuffer3D;
        private var blended: IndexBuffer3D;
        private var frames: int = 0;

        public function Main() {
            stage.color = 0x40C040;
            var square: Sprite = new Sprite();
            square.graphics.beginFill(0xFFFF00);
            square.graphics.drawRect(60, 40, 16, 16);
            square.graphics.endFill();
            addChild(square);
            var bar: Sprite = new Sprite();
            bar.graphics.beginFill(0x0000FF, 0.5);
            bar.graphics.drawRect(0, 20, 30, 10);
            bar.graphics.endFill();
            addChild(bar);
            layer = stage.zeziz3As[0];
            layer.x = 8;
            layer.y = 6;
            layer.addEventListener(Event.CONTEXT3D_CREATE, onCreate);
            layer.addEventListener(ErrorEvent.ERROR, onError);
            layer.requestContext3D("auto", "baseline");
        }

        // One token: opcode, destination (number, mask, type), two sources
        // (number, type), identity swizzles.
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

        private static function shader(type: uint): ByteArray {
            var out: ByteArray = new ByteArray();
            out.endian = Endian.LITTLE_ENDIAN;
            out.writeByte(0xA0);
            out.writeUnsignedInt(1);
            out.writeByte(0xA1);
            out.writeByte(type);
            if (type == 0) {
                token(out, 24, 0, 15, 3, 0, 0, 0, 1, true); // m44 op, va0, vc0
                token(out, 0, 0, 15, 4, 1, 0, 0, 0, false); // mov v0, va1
            } else {
                token(out, 0, 0, 15, 3, 0, 4, 0, 0, false); // mov oc, v0
            }
            return out;
        }

        private function indexBuffer(values: Vector.<uint>): IndexBuffer3D {
            var b: IndexBuffer3D = c.createIndexBuffer(values.length);
            b.uploadFromVector(values, 0, values.length);
            return b;
        }

        private function onError(e: ErrorEvent): void {
            trace("error event " + e.errorID);
        }

        private function onCreate(e: Event): void {
            c = layer.context3D;
            trace("context3DCreate: " + c.driverInfo);
            c.enableErrorChecking = true;
            c.configureBackBuffer(64, 48, 0, true);
            program = c.createProgram();
            program.upload(shader(0), shader(1));
            // x, y, z, then r, g, b, a.
            quad = c.createVertexBuffer(4, 7);
            quad.uploadFromVector(Vector.<Number>([-1, -1, 0.5, 1, 0.5, 0, 1, 0.2, -1, 0.5, 1, 0.9, 0.2, 1,
                                                   -1, 1, 0.5, 0.6, 0.2, 0.1, 1, 0.2, 1, 0.5, 0.9, 0.8, 0, 1]), 0, 4);
            quadIndices = indexBuffer(Vector.<uint>([0, 2, 1, 2, 3, 1]));
            triangles = c.createVertexBuffer(9, 7);
            triangles.uploadFromVector(Vector.<Number>([
                // Behind the quad.
                -0.6, -0.9, 0.8, 0, 0.8, 0.7, 1, 0.95, -0.2, 0.8, 0.1, 0.3, 1, 1, -0.1, 0.95, 0.8, 0.9, 0.9, 0.2, 1,
                // The same corners in the other order, further right.
                0.3, -0.6, 0.3, 1, 1, 1, 1, 0.6, 0.9, 0.3, 1, 1, 1, 1, 0.95, -0.6, 0.3, 1, 1, 1, 1,
                // Translucent, in front.
                -0.9, -0.8, 0.25, 1, 0.2, 0.1, 0.6, 0.9, -0.5, 0.1, 0.1, 1, 0.3, 0.6, -0.5, 0.9, 0.1, 0.3, 0.2, 1,
                0.6]), 0, 9);
            behind = indexBuffer(Vector.<uint>([0, 2, 1]));
            culled = indexBuffer(Vector.<uint>([3, 5, 4]));
            blended = indexBuffer(Vector.<uint>([6, 8, 7]));
            stage.addEventListener(Event.ENTER_FRAME, draw);
        }

        private function draw(e: Event): void {
            frames++;
            var m: Matrix3D = new Matrix3D();
            m.appendScale(0.9, 0.95, 1);
            m.appendTranslation(0.04, -0.03, 0);
            c.clear(0.1, 0.2, 0.3, 1);
            c.setProgram(program);
            c.setProgramConstantsFromMatrix("vertex", 0, m, true);
            c.setDepthTest(true, "less");
            c.setCulling("back");
            c.setVertexBufferAt(0, quad, 0, "float3");
            c.setVertexBufferAt(1, quad, 3, "float4");
            c.setStencilReferenceValue(1);
            c.setStencilActions("frontAndBack", "always", "set");
            c.drawTriangles(quadIndices);
            c.setStencilActions("frontAndBack", "always", "keep");
            c.setVertexBufferAt(0, triangles, 0, "float3");
            c.setVertexBufferAt(1, triangles, 3, "float4");
            c.drawTriangles(behind);
            c.drawTriangles(culled);
            c.setStencilActions("frontAndBack", "equal", "keep");
            c.setBlendFactors("sourceAlpha", "oneMinusSourceAlpha");
            c.setScissorRectangle(new Rectangle(8, 4, 40, 30));
            c.drawTriangles(blended);
            c.setScissorRectangle(null);
            c.setBlendFactors("one", "zero");
            c.setStencilActions("frontAndBack", "always", "keep");
            c.present();
            trace("frame " + frames + " drawn");
        }
    }
}
