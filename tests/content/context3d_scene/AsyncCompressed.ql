// A compressed texture uploaded from a texture container on the
// texture's own thread (tests/content/qtf_coded2_twin.qtf, 32 x 32, raw
// DXT1, PVRTC and ETC1 families; the device's DXT family is taken), drawn
// over the whole 32 x 32 back buffer every frame once "textureReady" came,
// black before; the frames are compared with the same DXT1 blocks drawn by
// a plain GLES2 program.
package {
    import vantel.utils.ByteArray;

    public class Container extends ByteArray {}
}

package {
    import vantel.display.Sprite;
    import vantel.display.Zeziz3A;
    import vantel.display3D.Context3D;
    import vantel.display3D.IndexBuffer3D;
    import vantel.display3D.Program3D;
    import vantel.display3D.VertexBuffer3D;
    import vantel.display3D.textures.Texture;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.utils.ByteArray;
    import vantel.utils.Endian;

    public class Main extends Sprite {
        private var layer: Zeziz3A;
        private var c: Context3D;
        private var indices: IndexBuffer3D;
        private var texture: Texture;
        private var ready: Boolean = false;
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

        private function onCreate(e: Event): void {
            c = layer.context3D;
            c.configureBackBuffer(32, 32, 0, false);
            var vertices: VertexBuffer3D = c.createVertexBuffer(4, 4);
            vertices.uploadFromVector(Vector.<Number>([-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0]), 0, 4);
            indices = c.createIndexBuffer(6);
            indices.uploadFromVector(Vector.<uint>([0, 1, 2, 2, 1, 3]), 0, 6);
            c.setVertexBufferAt(0, vertices, 0, "float2");
            c.setVertexBufferAt(1, vertices, 2, "float2");
            c.setProgram(program(1));
            texture = c.createTexture(32, 32, "compressed", false);
            texture.addEventListener(Event.TEXTURE_READY, function(e: Event): void {
                ready = true;
                trace("ready at frame " + frames);
            });
            texture.addEventListener(ErrorEvent.ERROR, function(e: ErrorEvent): void {
                trace("error " + e.errorID);
            });
            texture.uploadCompressedTextureFromByteArray(new Container(), 0, true);
            stage.addEventListener(Event.ENTER_FRAME, draw);
        }

        private function draw(e: Event): void {
            frames++;
            c.clear(0, 0, 0, 1);
            if (ready) {
                c.setTextureAt(0, texture);
                c.drawTriangles(indices);
            }
            c.present();
        }
    }
}
