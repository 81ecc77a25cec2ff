// The shader classes from script: a shader's data and precision, its data
// made from any bytes without properties, the inputs that ShaderInput takes,
// parameters, the constants, and a ShaderJob's fields and the errors of
// start, which never finds a program here (the player reads no shader byte
// code), as blend shaders and shader filters never do.
package {
    import vantel.display.BitmapData;
    import vantel.display.Shader;
    import vantel.display.ShaderData;
    import vantel.display.ShaderInput;
    import vantel.display.ShaderJob;
    import vantel.display.ShaderParameter;
    import vantel.display.ShaderParameterType;
    import vantel.display.ShaderPrecision;
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private function attempt(label: String, f: Function): void {
            try {
                f();
                trace(label + " ok");
            } catch (e: Error) {
                trace(label + " " + e.name + " " + e.errorID);
            }
        }

        public function Main() {
            var plain: Shader = new Shader();
            trace("new shader data " + plain.data + " precision " + plain.precisionHint);
            attempt("precision FAST", function (): void { plain.precisionHint = "FAST"; });
            attempt("precision null", function (): void { plain.precisionHint = null; });
            plain.precisionHint = ShaderPrecision.FAST;
            trace("precision now " + plain.precisionHint);
            plain.precisionHint = "full";
            trace("and back " + plain.precisionHint);

            var bytes: ByteArray = new ByteArray();
            bytes.writeUTFBytes("not shader byte code");
            var coded: Shader = new Shader(bytes);
            var names: Array = [];
            for (var key: String in coded.data) names.push(key);
            trace("coded data " + (coded.data is ShaderData) + " properties " + names.length);
            attempt("data of null bytes", function (): void { new ShaderData(null); });
            coded.data = null;
            trace("data cleared " + coded.data);
            coded.byteCode = bytes;
            trace("byteCode set " + (coded.data is ShaderData));

            var input: ShaderInput = new ShaderInput();
            trace("input " + input.input + " " + input.width + "x" + input.height + " channels " + input.channels +
                  " index " + input.index);
            attempt("input null", function (): void { input.input = null; });
            attempt("input Vector.<int>", function (): void { input.input = new Vector.<int>(); });
            attempt("input String", function (): void { input.input = "pixels"; });
            var picture: BitmapData = new BitmapData(2, 2);
            input.input = picture;
            trace("input bitmap " + (input.input == picture));
            input.input = new Vector.<Number>();
            input.input = bytes;
            input.width = 7;
            input.height = -3;
            trace("input bytes " + (input.input == bytes) + " " + input.width + "x" + input.height);

            var parameter: ShaderParameter = new ShaderParameter();
            trace("parameter " + parameter.type + " " + parameter.value + " " + parameter.index);
            parameter.value = [1, 2];
            trace("parameter value " + parameter.value);
            trace("constants " + ShaderPrecision.FULL + " " + ShaderParameterType.FLOAT3 + " " +
                  ShaderParameterType.MATRIX4X4 + " " + ShaderParameterType.BOOL2);

            var job: ShaderJob = new ShaderJob(null, null, 0, 0);
            trace("job " + job.shader + " " + job.target + " " + job.width + "x" + job.height + " progress " +
                  job.progress);
            attempt("start without a shader", function (): void { job.start(); });
            job.shader = plain;
            attempt("start without data", function (): void { job.start(); });
            job.shader = coded;
            attempt("start without a target", function (): void { job.start(); });
            job.target = "a string";
            attempt("start on a String", function (): void { job.start(); });
            job.target = new BitmapData(10, 10);
            attempt("start without a program", function (): void { job.start(true); });
            job.target = new ByteArray();
            attempt("start on bytes of width 0", function (): void { job.start(); });
            job.width = 4;
            job.height = 4;
            attempt("start on bytes without a program", function (): void { job.start(); });
            job.cancel();
            trace("job width " + job.width + " after cancel");

            var s: Shape = new Shape();
            addChild(s);
            attempt("blendShader null", function (): void { s.blendShader = null; });
            attempt("blendShader without data", function (): void { s.blendShader = plain; });
            trace("blend mode " + s.blendMode);
            s.blendShader = coded;
            trace("blend mode with a shader " + s.blendMode);
        }
    }
}
