// cacheAsBitmapMatrix is kept and read back (null clears it, a matrix that
// cannot be inverted clears it and raises 2004); the shader fill and line
// methods and blendShader are callable and draw nothing.
package {
    import vantel.accessibility.AccessibilityProperties;
    import vantel.display.BitmapData;
    import vantel.display.GraphicsPath;
    import vantel.display.GraphicsShaderFill;
    import vantel.display.GraphicsStroke;
    import vantel.display.IGraphicsData;
    import vantel.display.Shader;
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.geom.Matrix;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        public function Main() {
            var s: Shape = new Shape();
            addChild(s);
            trace("at first " + s.cacheAsBitmapMatrix);
            var m: Matrix = new Matrix(2, 0, 0, 0.5, 10.05, -3);
            s.cacheAsBitmapMatrix = m;
            m.a = 7;
            trace("kept " + s.cacheAsBitmapMatrix + ", a copy: " + (s.cacheAsBitmapMatrix != m));
            s.cacheAsBitmap = true;
            trace("with cacheAsBitmap " + s.cacheAsBitmapMatrix);
            s.cacheAsBitmapMatrix = null;
            trace("cleared " + s.cacheAsBitmapMatrix);
            s.cacheAsBitmapMatrix = new Matrix(3, 0, 0, 3);
            try {
                s.cacheAsBitmapMatrix = new Matrix(1, 2, 2, 4);
            } catch (e: Error) {
                trace(e.name + " " + e.errorID + "; now " + s.cacheAsBitmapMatrix);
            }

            // A red square, then the shader methods over it: nothing more is
            // recorded or drawn.
            var d: Shape = new Shape();
            addChild(d);
            d.graphics.beginFill(0xFF0000);
            d.graphics.drawRect(0, 0, 10, 10);
            d.graphics.endFill();
            var shader: Shader = new Shader(new ByteArray());
            d.graphics.beginShaderFill(shader);
            d.graphics.drawRect(20, 0, 10, 10);
            d.graphics.lineShaderStyle(shader, new Matrix());
            d.graphics.lineTo(40, 40);
            d.graphics.endFill();
            var e: Shape = new Shape();
            e.graphics.beginShaderFill(shader, new Matrix());
            e.graphics.lineShaderStyle(shader);
            // As graphics data: the shader fill and a stroke of one are passed
            // to the same methods; only the path is recorded.
            var fill: GraphicsShaderFill = new GraphicsShaderFill(shader);
            var data: Vector.<IGraphicsData> = new Vector.<IGraphicsData>();
            data.push(fill, new GraphicsStroke(2, false, "normal", "none", "round", 3, fill));
            var f: Shape = new Shape();
            f.graphics.drawGraphicsData(data);
            trace("shader fill " + (fill.shader == shader) + " " + fill.matrix + "; graphics data recorded " +
                  f.graphics.readGraphicsData().length);
            trace("recorded " + d.graphics.readGraphicsData().length + " and " +
                  e.graphics.readGraphicsData().length + "; bounds " + d.getBounds(d));
            var picture: BitmapData = new BitmapData(50, 50, false, 0xFFFFFF);
            picture.draw(d);
            trace("pixels " + picture.getPixel(5, 5).toString(16) + " " + picture.getPixel(25, 5).toString(16) +
                  " " + picture.getPixel(35, 35).toString(16));

            trace("blendMode " + d.blendMode);
            d.blendShader = shader;
            trace("with a blend shader " + d.blendMode);
            // It blends as normal: the square shows as it did.
            var blended: BitmapData = new BitmapData(50, 50, false, 0xFFFFFF);
            blended.draw(this);
            trace("drawn with it " + blended.getPixel(5, 5).toString(16) + " " + blended.getPixel(25, 5).toString(16));
            try {
                d.blendShader = null;
            } catch (error: Error) {
                trace(error.name + " " + error.errorID);
            }

            trace("accessibilityProperties " + s.accessibilityProperties);
            var p: AccessibilityProperties = new AccessibilityProperties();
            p.name = "tile";
            s.accessibilityProperties = p;
            trace("kept " + (s.accessibilityProperties == p) + " " + s.accessibilityProperties.name);

            trace("allowsFullScreenInteractive " + stage.allowsFullScreenInteractive + ", displayContextInfo " +
                  stage.displayContextInfo);
        }
    }
}
