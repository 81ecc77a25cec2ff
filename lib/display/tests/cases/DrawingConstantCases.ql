package {
    import vantel.display.*;

    // Implements a marker interface and nothing else.
    class OddFill implements IGraphicsFill {
    }

    public class DrawingConstantCases {
        public static function main(): void {
            trace("BlendMode", BlendMode.NORMAL, BlendMode.LAYER, BlendMode.MULTIPLY, BlendMode.SCREEN,
                  BlendMode.LIGHTEN, BlendMode.DARKEN, BlendMode.ADD, BlendMode.SUBTRACT, BlendMode.DIFFERENCE,
                  BlendMode.INVERT, BlendMode.OVERLAY, BlendMode.HARDLIGHT, BlendMode.ALPHA, BlendMode.ERASE,
                  BlendMode.SHADER);
            trace("CapsStyle", CapsStyle.ROUND, CapsStyle.NONE, CapsStyle.SQUARE);
            trace("JointStyle", JointStyle.ROUND, JointStyle.BEVEL, JointStyle.MITER);
            trace("LineScaleMode", LineScaleMode.NORMAL, LineScaleMode.VERTICAL, LineScaleMode.HORIZONTAL,
                  LineScaleMode.NONE);
            trace("GradientType", GradientType.LINEAR, GradientType.RADIAL);
            trace("SpreadMethod", SpreadMethod.PAD, SpreadMethod.REFLECT, SpreadMethod.REPEAT);
            trace("InterpolationMethod", InterpolationMethod.RGB, InterpolationMethod.LINEAR_RGB);
            trace("GraphicsPathWinding", GraphicsPathWinding.EVEN_ODD, GraphicsPathWinding.NON_ZERO);
            trace("TriangleCulling", TriangleCulling.NONE, TriangleCulling.POSITIVE, TriangleCulling.NEGATIVE);
            trace("GraphicsPathCommand", GraphicsPathCommand.NO_OP, GraphicsPathCommand.MOVE_TO,
                  GraphicsPathCommand.LINE_TO, GraphicsPathCommand.CURVE_TO, GraphicsPathCommand.WIDE_MOVE_TO,
                  GraphicsPathCommand.WIDE_LINE_TO, GraphicsPathCommand.CUBIC_CURVE_TO);
            trace("ColorCorrection", ColorCorrection.DEFAULT, ColorCorrection.ON, ColorCorrection.OFF);
            trace("ColorCorrectionSupport", ColorCorrectionSupport.UNSUPPORTED, ColorCorrectionSupport.DEFAULT_ON,
                  ColorCorrectionSupport.DEFAULT_OFF);
            trace("none is none", CapsStyle.NONE == TriangleCulling.NONE && TriangleCulling.NONE == LineScaleMode.NONE);
            trace("instances", new BlendMode() is BlendMode, new GraphicsPathCommand() is Object);
            var fill: Object = new OddFill();
            trace("markers", fill is IGraphicsFill, fill is IGraphicsData, fill is IBitmapDrawable);
        }
    }
}
