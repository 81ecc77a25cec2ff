// The constant classes of the 3D API: the names of a context's settings.
// The context and its resources come with the 3D renderer.
package vantel.display3D {
    public final class Context3DBlendFactor {
        public static const ONE: String = "one";
        public static const ZERO: String = "zero";
        public static const SOURCE_ALPHA: String = "sourceAlpha";
        public static const SOURCE_COLOR: String = "sourceColor";
        public static const ONE_MINUS_SOURCE_ALPHA: String = "oneMinusSourceAlpha";
        public static const ONE_MINUS_SOURCE_COLOR: String = "oneMinusSourceColor";
        public static const DESTINATION_ALPHA: String = "destinationAlpha";
        public static const DESTINATION_COLOR: String = "destinationColor";
        public static const ONE_MINUS_DESTINATION_ALPHA: String = "oneMinusDestinationAlpha";
        public static const ONE_MINUS_DESTINATION_COLOR: String = "oneMinusDestinationColor";
    }

    public final class Context3DClearMask {
        public static const COLOR: int = 1;
        public static const DEPTH: int = 2;
        public static const STENCIL: int = 4;
        public static const ALL: int = COLOR | DEPTH | STENCIL;
    }

    public final class Context3DCompareMode {
        public static const ALWAYS: String = "always";
        public static const NEVER: String = "never";
        public static const LESS: String = "less";
        public static const LESS_EQUAL: String = "lessEqual";
        public static const EQUAL: String = "equal";
        public static const GREATER_EQUAL: String = "greaterEqual";
        public static const GREATER: String = "greater";
        public static const NOT_EQUAL: String = "notEqual";
    }

    public final class Context3DProfile {
        public static const BASELINE: String = "baseline";
        public static const BASELINE_CONSTRAINED: String = "baselineConstrained";
        [API("690")]
        public static const BASELINE_EXTENDED: String = "baselineExtended";
    }

    public final class Context3DProgramType {
        public static const VERTEX: String = "vertex";
        public static const FRAGMENT: String = "fragment";
    }

    public final class Context3DRenderMode {
        public static const AUTO: String = "auto";
        public static const SOFTWARE: String = "software";
    }

    public final class Context3DStencilAction {
        public static const KEEP: String = "keep";
        public static const ZERO: String = "zero";
        public static const INCREMENT_SATURATE: String = "incrementSaturate";
        public static const DECREMENT_SATURATE: String = "decrementSaturate";
        public static const INVERT: String = "invert";
        public static const INCREMENT_WRAP: String = "incrementWrap";
        public static const DECREMENT_WRAP: String = "decrementWrap";
        public static const SET: String = "set";
    }

    public final class Context3DTextureFormat {
        public static const BGRA: String = "bgra";
        public static const COMPRESSED: String = "compressed";
        [API("682")]
        public static const COMPRESSED_ALPHA: String = "compressedAlpha";
        [API("688")]
        public static const BGR_PACKED: String = "bgrPacked565";
        [API("688")]
        public static const BGRA_PACKED: String = "bgraPacked4444";
    }

    public final class Context3DTriangleFace {
        public static const NONE: String = "none";
        public static const BACK: String = "back";
        public static const FRONT: String = "front";
        public static const FRONT_AND_BACK: String = "frontAndBack";
    }

    public final class Context3DVertexBufferFormat {
        public static const FLOAT_1: String = "float1";
        public static const FLOAT_2: String = "float2";
        public static const FLOAT_3: String = "float3";
        public static const FLOAT_4: String = "float4";
        public static const BYTES_4: String = "bytes4";
    }

    public final class Context3DWrapMode {
        public static const REPEAT: String = "repeat";
        public static const CLAMP: String = "clamp";
    }

    public final class Context3DTextureFilter {
        public static const NEAREST: String = "nearest";
        public static const LINEAR: String = "linear";
    }

    public final class Context3DMipFilter {
        public static const MIPNONE: String = "mipnone";
        public static const MIPNEAREST: String = "mipnearest";
        public static const MIPLINEAR: String = "miplinear";
    }
}
