#include "player/render/gl/compositing/ProgramText.h"

namespace player {

namespace {

constexpr int32_t kV = ProgramText::kVertex;
constexpr int32_t kF = ProgramText::kFragment;

constexpr const char* kPremultiplyLine = "cur_color.rgb *= cur_color.a;\n";

// The destination blends of framebuffer fetch, by mode 1..14.
constexpr const char* kFetchBlends[15] = {
    nullptr,
    "float a = 1.0 - cur_color.a;\ncur_color = gl_LastFragColor * a + cur_color;\n",
    "float a = 1.0 - cur_color.a;\ncur_color = gl_LastFragColor * a + cur_color;\n",
    "float sa = 1.0 - cur_color.a;\nfloat da = 1.0 - gl_LastFragColor.a;\ncur_color = sa * gl_LastFragColor "
    "+ (da + "
    "gl_LastFragColor) * cur_color;\n",
    "cur_color = ( gl_LastFragColor + cur_color ) - ( gl_LastFragColor * cur_color );\n",
    "vec4 t = gl_LastFragColor + cur_color;\nvec4 k1 = t - gl_LastFragColor * cur_color.a;\nvec4 k0 = t - "
    "cur_color * "
    "gl_LastFragColor.a;\nk0.a = k1.a;\ncur_color = max(k0,k1);\n",
    "vec4 t = gl_LastFragColor + cur_color;\nvec4 k1 = t - gl_LastFragColor * cur_color.a;\nvec4 k0 = t - "
    "cur_color * "
    "gl_LastFragColor.a;\nk0.a = k1.a;\ncur_color = min(k0,k1);\n",
    "vec4 k1 = cur_color * gl_LastFragColor.a;\nvec4 k0 = gl_LastFragColor * cur_color.a;\nvec4 t = "
    "min(k0,k1);\nt.a = "
    "k1.a;\nt.rgb += t.rgb;\ncur_color = gl_LastFragColor + cur_color - t;\n",
    "cur_color += gl_LastFragColor;\n",
    "cur_color.rgb = gl_LastFragColor.rgb - cur_color.rgb;\ncur_color.a += gl_LastFragColor.a;\n",
    "{\n    vec4 tf = gl_LastFragColor * cur_color.a;\n    tf.rgb += tf.rgb;\n    cur_color = "
    "gl_LastFragColor + "
    "cur_color.a - tf;\n}\n",
    "cur_color = gl_LastFragColor * cur_color.a;\n",
    "cur_color = gl_LastFragColor * ( 1.0 - cur_color.a );\n",
    "vec4 k0 = (1.0 - cur_color.a)*gl_LastFragColor + ( (1.0-gl_LastFragColor.a) + 2.0*gl_LastFragColor   ) "
    "* "
    "cur_color;\nvec4 k1 = gl_LastFragColor + cur_color - ( gl_LastFragColor * ( 2.0 * cur_color - "
    "cur_color.a ) + "
    "gl_LastFragColor.a * ( cur_color.a - cur_color) );\nbvec4 selk = lessThanEqual ( gl_LastFragColor, "
    "vec4(gl_LastFragColor.a*0.5) );\ncur_color = mix ( k1,k0,vec4(selk) );\n",
    "vec4 k0 = (1.0 - cur_color.a)*gl_LastFragColor + ( (1.0-gl_LastFragColor.a) + 2.0*gl_LastFragColor   ) "
    "* "
    "cur_color;\nvec4 k1 = gl_LastFragColor + cur_color - ( gl_LastFragColor * ( 2.0 * cur_color - "
    "cur_color.a ) + "
    "gl_LastFragColor.a * ( cur_color.a - cur_color) );\nbvec4 selk = lessThanEqual ( cur_color, "
    "vec4(cur_color.a*0.5) );\ncur_color = mix ( k1,k0,vec4(selk) );\n",
};

constexpr const char* kWorldFromModel =
    "world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + object_pos.yx*u_modelTransform.zy, "
    "0)+u_modelOffset.xyz,1.0);\n";
constexpr const char* kFillPosition =
    "gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + u_viewTransform.zw,u_screenDepth),1.0);\n";

// The separable kinds composed over the destination copy d as the software
// composes them (premultiplied colour, the standard alpha), by mode 3..14;
// the rest is composed by GL blending.
constexpr const char* kCopyBlends[15] = {
    nullptr,
    nullptr,
    nullptr,
    "c = d * (1.0 - sa) + s * (d - da + 1.0);\n",
    "c = d + s * (1.0 - d);\n",
    "c = max(d + s * (1.0 - da), s + d * (1.0 - sa));\n",
    "c = min(d + s * (1.0 - da), s + d * (1.0 - sa));\n",
    "c = s + d - 2.0 * min(da * s, sa * d);\n",
    nullptr,
    nullptr,
    "c = d + sa - 2.0 * sa * d;\n",
    nullptr,
    nullptr,
    "c = mix(d * (1.0 - sa) + s * (2.0 * d - da + 1.0), s + d - (da * (sa - s) + (2.0 * s - sa) * d),\n"
    "        step(0.5 * da + 0.001, d));\n",
    "c = mix(d * (1.0 - sa) + s * (2.0 * d - da + 1.0), s + d - (da * (sa - s) + (2.0 * s - sa) * d),\n"
    "        step(0.5 * sa + 0.001, s));\n",
};

// The textured quad and the offset triangles: one textured square each,
// the second with a per-vertex offset after the model transform.
void writeTextured(const ProgramKey& key, const ProgramFeatures& features, bool offset, ProgramText& out) {
    if (offset) {
        out.declare(
            kV, "precision highp float;\nattribute vec4 a_position;\nuniform vec4 u_viewTransform;\nuniform "
                "vec4 u_modelTransform;\nuniform vec4 u_modelOffset;\nuniform mat4 u_textureMatrix;\nvarying "
                "vec2 v_texCoord;\nuniform float u_screenDepth;\n");
        out.add(kV, "vec4 object_pos = vec4(vec3(a_position.zw,0.0),1.0);\nv_texCoord = (u_textureMatrix * "
                    "object_pos).xy;\nvec4 world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + "
                    "object_pos.yx*u_modelTransform.zy, 0) + vec3(a_position.xy, 0.0),1.0);\ngl_Position = "
                    "vec4(vec3(u_viewTransform.xy*world_pos.xy+u_viewTransform.zw,u_screenDepth),1.0);\n");
    } else {
        out.declare(
            kV, "precision highp float;\nattribute vec2 a_position;\nuniform vec4 u_viewTransform;\nuniform "
                "vec4 u_modelTransform;\nuniform vec4 u_modelOffset;\nuniform mat4 u_textureMatrix;\nvarying "
                "vec2 v_texCoord;\nuniform float u_screenDepth;\n");
        out.add(kV, "vec4 object_pos = vec4(vec3(a_position,0.0),1.0);\nv_texCoord = (u_textureMatrix * "
                    "object_pos).xy;\nvec4 world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + "
                    "object_pos.yx*u_modelTransform.zy, 0)+u_modelOffset.xyz,1.0);\ngl_Position = "
                    "vec4(vec3(u_viewTransform.xy*world_pos.xy+u_viewTransform.zw,u_screenDepth),1.0);\n");
    }
    out.attribute(0, "a_position");
    out.declare(kF, "precision mediump float;\nvarying vec2 v_texCoord;\nuniform sampler2D u_texture;\n");
    out.sampler(0, "u_texture");
    out.add(kF, "vec4 cur_color = texture2D(u_texture, v_texCoord );\n");
    const uint32_t flags = key.flags();
    // A texture holding blue, green, red, alpha is put right as the bitmap
    // fills put it right.
    if (flags & ProgramKey::kSwapRedBlue) out.add(kF, "cur_color = cur_color.zyxw;\n");
    appendColorTransformSnippet(out, flags & ProgramKey::kColorTransform, flags & ProgramKey::kAlphaOnly,
                                true);
    const int32_t mode = key.blendMode();
    if (flags & ProgramKey::kCoverage) {
        out.declare(kF, "uniform sampler2D u_coverage;\n");
        out.sampler(1, "u_coverage");
        out.add(
            kF,
            "cur_color = vec4(clamp(1.0 - texture2D(u_coverage, v_texCoord).a + cur_color.a, 0.0, 1.0));\n");
    }
    if ((flags & ProgramKey::kDestinationCopy) && mode >= 0 && mode < 15 && kCopyBlends[mode]) {
        out.declare(kF, "uniform sampler2D u_destination;\nuniform vec2 u_destinationScale;\n");
        out.sampler(1, "u_destination");
        out.add(kF, "vec4 dst = texture2D(u_destination, gl_FragCoord.xy * u_destinationScale);\n"
                    "vec3 s = cur_color.rgb;\nvec3 d = dst.rgb;\nfloat sa = cur_color.a;\nfloat da = dst.a;\n"
                    "vec3 c;\n");
        out.add(kF, kCopyBlends[mode]);
        out.add(kF, "cur_color = vec4(clamp(c, 0.0, 1.0), sa + da * (1.0 - sa));\n");
    } else {
        appendBlendSnippet(out, features.framebufferFetch, mode);
    }
    out.add(kF, "gl_FragColor = cur_color;\n");
}

void writeGlyphs(const ProgramKey& key, const ProgramFeatures& features, ProgramText& out) {
    out.declare(
        kV,
        "uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\nuniform vec4 u_modelOffset;\nuniform "
        "float u_screenDepth;\nuniform mat4 u_textureMatrix;\nattribute vec2 a_position;\nattribute vec2 "
        "a_texCoord;\nattribute vec4 a_color;\nvarying vec2 v_texCoord;\nvarying vec4 v_color;\n");
    out.attribute(0, "a_position");
    out.attribute(2, "a_texCoord");
    out.attribute(3, "a_color");
    out.add(kV, "vec4 world_pos;\nvec4 object_pos;\nobject_pos = vec4(vec3(a_position, 0.0), 1.0);\n");
    out.add(kV, kWorldFromModel);
    out.add(kV, "v_texCoord = (u_textureMatrix * vec4(vec3(a_texCoord, 0.0), 1.0)).xy;\nv_color = "
                "a_color.bgra;\ngl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + "
                "u_viewTransform.zw,u_screenDepth),1.0);\n");
    out.declare(
        kF, "precision mediump float;\nuniform sampler2D u_texture;\nvarying vec2 v_texCoord;\nvarying vec4 "
            "v_color;\n");
    out.add(kF, "vec4 cur_color;\ncur_color = v_color;\ncur_color.a *= texture2D(u_texture, v_texCoord).a;\n"
                "cur_color.rgb *= cur_color.a;\n");
    out.sampler(0, "u_texture");
    appendBlendSnippet(out, features.framebufferFetch, key.blendMode());
    out.add(kF, "gl_FragColor = cur_color;\n");
}

constexpr const char* kWorldTangent = "vec2 model_tang = vec2(a_normal.y, -a_normal.x);\nvec2 world_tang = "
                                      "model_tang.xy * u_modelTransform.xw\n"
                                      "                + model_tang.yx * u_modelTransform.zy;\nlen = "
                                      "dot(world_tang,world_tang);\nfloat invlen = "
                                      "inversesqrt(len+(0.000062));\n";

void writeFill(const ProgramKey& key, const ProgramFeatures& features, ProgramText& out) {
    const uint32_t flags = key.flags();
    const int32_t kind = key.fillKind();
    const bool s9 = flags & ProgramKey::kScale9;
    const bool mapping = flags & ProgramKey::kScale9Mapping;
    const bool projective = flags & ProgramKey::kProjective;
    const bool uvt = flags & ProgramKey::kPerVertexUVT;
    const bool textured = kind == 1 || kind == 2;
    const int32_t stroke = key.strokeKind();

    // Vertex stage.
    // A batched fill reads per vertex what the plain one reads from
    // uniforms, under the uniforms' names, so that both compute alike.
    const bool batched = (flags & ProgramKey::kBatched) && !s9;
    if (s9) {
        out.declare(
            kV, "uniform vec4 u_viewTransform;\nuniform float u_screenDepth;\nattribute vec2 a_position;\n");
    } else if (batched) {
        out.declare(kV, "uniform vec4 u_viewTransform;\nuniform float u_screenDepth;\nattribute vec2 "
                        "a_position;\nattribute vec4 a_modelTransform;\nattribute vec2 a_modelOffset;\n");
        out.attribute(2, "a_modelTransform");
        out.attribute(3, "a_modelOffset");
        out.add(kV,
                "vec4 u_modelTransform = a_modelTransform;\nvec4 u_modelOffset = vec4(a_modelOffset, 0.0, "
                "1.0);\n");
        if (kind == 0) {
            out.declare(kV, "attribute vec4 a_solidColor;\nvarying vec4 v_solidColor;\n");
            out.attribute(4, "a_solidColor");
            out.add(kV, "v_solidColor = a_solidColor;\n");
        } else if (textured) {
            out.declare(kV, "attribute mat4 a_textureMatrix;\nattribute float a_rampUnit;\nvarying float "
                            "v_rampUnit;\n");
            out.attribute(4, "a_textureMatrix");
            out.attribute(1, "a_rampUnit");
            out.add(kV, "mat4 u_textureMatrix = a_textureMatrix;\nv_rampUnit = a_rampUnit;\n");
            if (kind == 2) {
                // A gradient's ramp row, carried as the matrix's z translation
                // (high precision: a row of the atlas is 1/2,048 of its height,
                // a step of half precision above row 512).
                out.declare(kV, "varying highp float v_rampRow;\n");
                out.add(kV, "v_rampRow = a_textureMatrix[3].z;\n");
            }
        }
        if (stroke > 2) {
            out.declare(kV, "attribute vec4 a_normalMatrix;\nattribute vec3 a_strokeWidth;\n");
            out.attribute(5, "a_normalMatrix");
            out.attribute(6, "a_strokeWidth");
            out.add(kV, "vec4 u_normalMatrix = a_normalMatrix;\nfloat u_halfStrokeWidth = "
                        "a_strokeWidth.x;\nvec2 u_strokeSnap = a_strokeWidth.yz;\n");
        }
    } else {
        out.declare(kV, "uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\nuniform vec4 "
                        "u_modelOffset;\nuniform float u_screenDepth;\nattribute vec2 a_position;\n");
    }
    out.attribute(0, "a_position");
    out.add(kV, "vec4 world_pos;\nvec4 object_pos;\nobject_pos = vec4(vec3(a_position, 0.0), 1.0);\n");
    if (s9) {
        out.declare(
            kV, "uniform\tvec4 s9_inner;\t\t\nuniform\tmat4 s9_slice[9];\t\nuniform\tmat4 s9_toRoot;\t\t\n"
                "uniform\tmat4 s9_composite;\t\n");
        out.add(
            kV,
            "// <scale9>9  \nvec4 pt9 = s9_composite * vec4( a_position.x, a_position.y, 0.0, 1.0 );\t\t\n"
            "float slice = 3.0*step( s9_inner.y, pt9.y ) + 3.0*step( s9_inner.w, pt9.y );\t\n"
            "slice += step( s9_inner.x, pt9.x ) + step( s9_inner.z, pt9.x );\t\t\t\t\n"
            "pt9 = s9_slice[int(slice)] * pt9;\t\t\t\t\t\t\t\t\t\t\t\nworld_pos = s9_toRoot * "
            "pt9;\t\t\t\t\t\n"
            "// </scale9> \n");
        if (mapping) out.declare(kV, "uniform mat4 s9_mapping; \n");
    } else {
        out.add(kV, kWorldFromModel);
    }
    if (stroke > 2) {
        out.declare(kV, batched
                            ? "attribute vec2 a_normal;\n"
                            : "uniform vec4 u_normalMatrix;\nuniform float u_halfStrokeWidth;\nuniform vec2 "
                              "u_strokeSnap;\nattribute vec2 a_normal;\n");
        out.add(
            kV,
            "vec2 world_norm = vec2(dot(u_normalMatrix.xy,a_normal), dot(u_normalMatrix.zw,a_normal));\n");
        // A line across whole subpixels of the widths the rasterizer hints
        // has its centre put on a pixel's middle (x 1) or edge (x 2), y
        // subpixels a pixel, when it runs along an axis.
        out.add(
            kV,
            "if (u_strokeSnap.x != 0.0) {\nvec2 an = abs(world_norm);\nfloat sf = u_strokeSnap.y;\n"
            "float sh = u_strokeSnap.x == 1.0 ? 0.0 : 0.5 * sf;\nfloat so = u_strokeSnap.x == 1.0 ? 0.5 * sf "
            ": "
            "0.0;\n"
            "if (an.x * 1024.0 < an.y) world_pos.y = floor((floor(world_pos.y + 0.5) + sh) / sf) * sf + so;\n"
            "else if (an.y * 1024.0 < an.x) world_pos.x = floor((floor(world_pos.x + 0.5) + sh) / sf) * sf + "
            "so;\n}\n");
        out.add(kV, "vec2 path_dir = world_norm;\nfloat len = dot(world_norm,world_norm);\nlen = "
                    "inversesqrt(len+(0.000062));\nlen *= u_halfStrokeWidth;\nworld_norm *= len;\n");
        // The sides of a stroke lie on whole subpixels, as the rasterizer
        // puts them: from the centre on its subpixel, each side's exact
        // point goes to one of the four subpixel points around it, the pair
        // lying closest to the width apart across the line (then closest to
        // the exact points) taken; this vertex is the first of the pair.
        out.add(
            kV,
            "if (dot(path_dir, path_dir) > 0.0) {\n"
            "vec2 at = floor(world_pos.xy + 0.5);\nvec2 sn = normalize(path_dir);\n"
            "float sw = floor(2.0 * u_halfStrokeWidth + 0.5);\n"
            "vec2 el = at + sn * (0.5 * sw);\nvec2 er = at - sn * (0.5 * sw);\n"
            "vec2 lo = floor(el);\nvec2 hi = ceil(el);\nvec2 rlo = floor(er);\nvec2 rhi = ceil(er);\n"
            "float bestAcross = 1.0e9;\nfloat bestNear = 1.0e9;\nvec2 side = el;\n"
            "for (int l = 0; l < 4; ++l) {\n"
            "vec2 a = vec2(mod(float(l), 2.0) < 0.5 ? lo.x : hi.x, l < 2 ? lo.y : hi.y);\n"
            "for (int r = 0; r < 4; ++r) {\n"
            "vec2 b = vec2(mod(float(r), 2.0) < 0.5 ? rlo.x : rhi.x, r < 2 ? rlo.y : rhi.y);\n"
            "float across = abs(dot(a - b, sn) - sw);\n"
            "float near = dot(a - el, a - el) + dot(b - er, b - er);\n"
            "if (across < bestAcross - 0.0001 || (across < bestAcross + 0.0001 && near < bestNear - 0.0001)) "
            "{\nbestAcross = across;\nbestNear = near;\nside = a;\n}\n}\n}\n"
            "world_pos.xy = side;\n} else {\nworld_pos += vec4(vec3(world_norm,0.0),0.0);\n}\n");
        out.attribute(1, "a_normal");
    }
    if (stroke == ProgramKey::kSquare) {
        out.declare(kV, "attribute vec2 a_angle;\nattribute float a_squareid;\n");
        out.add(kV, kWorldTangent);
        out.add(kV, "world_tang *= (invlen * u_halfStrokeWidth);\nworld_pos += vec4(a_squareid * a_angle.x * "
                    "world_tang, 0,0);\n");
        out.attribute(4, "a_angle");
        out.attribute(5, "a_squareid");
    } else if (stroke == ProgramKey::kRound) {
        out.declare(kV, "attribute vec2 a_angle;\nattribute float a_roundid;\nvarying vec2 v_rejectUV;\n");
        out.add(kV, "float roundscale = a_roundid * (1.0 - a_angle.y);\n");
        out.add(kV, kWorldTangent);
        out.add(
            kV,
            "world_tang *= (invlen * u_halfStrokeWidth);\nworld_pos += vec4(roundscale * a_angle.x * "
            "world_tang, 0,0);\nworld_pos += vec4(roundscale * a_angle.y * world_norm, 0,0);\nv_rejectUV = "
            "vec2((a_roundid!=0.0)? 1.0 : a_angle.y,a_angle.x);\n");
        out.attribute(4, "a_angle");
        out.attribute(5, "a_roundid");
    } else if (stroke == ProgramKey::kMiter) {
        out.declare(kV, "uniform float u_miterLimit;\nattribute vec2 a_angle;\nattribute float a_miterid;\n");
        out.add(kV,
                "float miterscale = a_miterid * clamp(a_angle.x/a_angle.y, -u_miterLimit, u_miterLimit);\n");
        out.add(kV, kWorldTangent);
        out.add(kV, "world_tang *= (invlen * u_halfStrokeWidth * miterscale);\nworld_pos += "
                    "vec4(world_tang,0.0,0.0);\n");
        out.attribute(4, "a_angle");
        out.attribute(5, "a_miterid");
    }
    if (textured) {
        if (!batched) out.declare(kV, "uniform mat4 u_textureMatrix;\n");
        out.declare(kV, projective ? "varying highp vec4 v_texCoord;\n" : "varying vec2 v_texCoord;\n");
        if (s9 || stroke > 1) {
            out.add(kV, mapping ? "v_texCoord = ( u_textureMatrix * s9_mapping * world_pos).xy;\n"
                                : "v_texCoord = (u_textureMatrix * world_pos).xy;\n");
        } else if (projective && uvt) {
            out.declare(kV, "attribute vec3 a_uvt;\n");
            out.attribute(2, "a_uvt");
            out.add(kV,
                    "vec4 tmpuvt = vec4(a_uvt,1.0);\ntmpuvt.xy *= tmpuvt.z;\nv_texCoord = u_textureMatrix * "
                    "tmpuvt;\n");
        } else if (projective) {
            out.add(kV, "v_texCoord = u_textureMatrix * object_pos;\n");
        } else {
            out.add(kV, "v_texCoord = (u_textureMatrix * object_pos).xy;\n");
        }
    }
    out.add(kV, kFillPosition);

    // Fragment stage.
    out.declare(kF, "precision mediump float;\n");
    out.add(kF, "vec4 cur_color;\n");
    // Each draw's texture on a unit of its own, the draw's unit chosen per
    // fragment, sampled at rc.
    const bool oneUnit = flags & ProgramKey::kOneUnit;
    const auto unitChain = [&out, oneUnit](const char* sampler) {
        out.declare(kF, "varying float v_rampUnit;\n");
        if (oneUnit) {
            const std::string name = sampler + std::string("0");
            out.declare(kF, ("uniform sampler2D " + name + ";\n").c_str());
            out.sampler(0, name.c_str());
            out.add(kF, ("cur_color = texture2D(" + name + ", rc);\n").c_str());
            return;
        }
        std::string chain;
        for (int32_t unit = 0; unit < kBatchRampUnits; ++unit) {
            const std::string name = sampler + std::to_string(unit);
            out.declare(kF, ("uniform sampler2D " + name + ";\n").c_str());
            out.sampler(unit, name.c_str());
            if (unit + 1 < kBatchRampUnits)
                chain +=
                    (unit ? "else if (v_rampUnit < " : "if (v_rampUnit < ") + std::to_string(unit) + ".5) ";
            else
                chain += "else ";
            chain += "cur_color = texture2D(" + name + ", rc);\n";
        }
        out.add(kF, chain.c_str());
    };
    if (kind == 2 && batched) {
        out.declare(kF, "varying vec2 v_texCoord;\nvarying highp float v_rampRow;\n");
        out.add(kF, key.gradientType() == 1
                        ? "float len = length( v_texCoord );\nhighp vec2 rc = vec2(len, v_rampRow);\n"
                        : "highp vec2 rc = vec2(v_texCoord.x, v_rampRow);\n");
        unitChain("u_ramp");
    } else if (kind == 2) {
        out.declare(kF, "varying vec2 v_texCoord;\nuniform sampler2D u_texture;\n");
        out.sampler(0, "u_texture");
        switch (key.gradientType()) {
        case 0:
            out.add(kF, "cur_color = texture2D(u_texture, v_texCoord);\n");
            break;
        case 1:
            out.add(kF,
                    "float len = length( v_texCoord );\ncur_color = texture2D(u_texture, vec2(len, 0.0));\n");
            break;
        case 2:
            out.declare(kF, "uniform float u_focal;\nuniform float u_focalDenom;\n");
            out.add(kF, "float x = (v_texCoord.x - u_focal);\nx = ((x*u_focal) + sqrt( x*x + "
                        "(v_texCoord.y*v_texCoord.y)*u_focalDenom)) / u_focalDenom;\ncur_color = "
                        "texture2D(u_texture, vec2(x, 0.0));\n");
            break;
        default:
            break;
        }
    } else if (kind == 1) {
        out.declare(kF, projective ? "varying highp vec4 v_texCoord;\n" : "varying vec2 v_texCoord;\n");
        const bool repeat = flags & ProgramKey::kRepeat;
        if (flags & (ProgramKey::kTwoPlanes | ProgramKey::kTwoPlanesAlpha)) {
            out.declare(kF, "uniform sampler2D u_ytexture;\nuniform sampler2D u_uvtexture;\nuniform mat3 "
                            "u_yuvtorgb;\nuniform vec3 u_yuvoffset;\n");
            out.sampler(0, "u_ytexture");
            out.sampler(1, "u_uvtexture");
            out.add(kF, (flags & ProgramKey::kTwoPlanes)
                            ? "cur_color.r = texture2D(u_ytexture, v_texCoord).r;\ncur_color.a = 1.0;\n"
                            : "cur_color.ra = texture2D(u_ytexture, v_texCoord).ra;\n");
            out.add(kF, "cur_color.gb = texture2D(u_uvtexture, v_texCoord).ra;\n");
            // Video-range samples are taken within their legal range (luma
            // 16 to 235, chroma 16 to 240), as the software converter takes
            // them.
            if (!(flags & ProgramKey::kFullRange))
                out.add(kF, "cur_color.rgb = clamp( cur_color.rgb, vec3(0.0627451), vec3(0.9215686, "
                            "0.9411765, 0.9411765) );\n");
            out.add(kF, "cur_color.rgb = (cur_color.rgb + u_yuvoffset) * u_yuvtorgb;\ncur_color.rgb = clamp( "
                        "cur_color.rgb, 0.0, 1.0 );\n");
        } else if (batched) {
            // Plain affine bitmaps only: no projection, no per-vertex
            // coordinates.
            out.add(kF, repeat ? "vec2 rc = fract(v_texCoord);\n" : "vec2 rc = v_texCoord;\n");
            unitChain("u_texture");
        } else {
            out.declare(kF, "uniform sampler2D u_texture;\n");
            out.sampler(0, "u_texture");
            if (projective && uvt) {
                // Triangles' texture coordinates as the software samples
                // them: at the pixel's top left corner (taken from the
                // centre through the derivatives where the stage has them),
                // 0 and 1 at the first and last texels' centres, clamped to
                // them or repeated between them (u_texelMap: the scale and
                // offset from there into the texture).
                out.declare(kF, "uniform highp vec4 u_texelMap;\n");
                if (features.standardDerivatives) {
                    out.derivativesExtension = true;
                    out.declare(kF, "uniform highp vec2 u_cornerStep;\n");
                    out.add(kF, "highp vec4 tc = v_texCoord + u_cornerStep.x * dFdx(v_texCoord) + "
                                "u_cornerStep.y * dFdy(v_texCoord);\n");
                } else {
                    out.add(kF, "highp vec4 tc = v_texCoord;\n");
                }
                out.add(kF, repeat ? "highp vec2 tmptexCoord = fract(tc.xy/tc.z);\n"
                                   : "highp vec2 tmptexCoord = clamp(tc.xy/tc.z, 0.0, 1.0);\n");
                out.add(kF,
                        "cur_color = texture2D(u_texture, tmptexCoord * u_texelMap.xy + u_texelMap.zw);\n");
            } else if (projective) {
                out.add(kF, !repeat && features.projectiveLookups
                                ? "cur_color = texture2DProj(u_texture, v_texCoord.xyz);\n"
                                : "vec2 tmptexCoord = fract(v_texCoord.xy/v_texCoord.z);\ncur_color = "
                                  "texture2D(u_texture, tmptexCoord);\n");
            } else {
                out.add(kF, repeat
                                ? "vec2 tmptexCoord = fract(v_texCoord);\ncur_color = texture2D(u_texture, "
                                  "tmptexCoord);\n"
                                : "cur_color = texture2D(u_texture, v_texCoord);\n");
            }
        }
        if (flags & ProgramKey::kSwapRedBlue) out.add(kF, "cur_color = cur_color.zyxw;\n");
        appendColorTransformSnippet(out, flags & ProgramKey::kColorTransform, flags & ProgramKey::kAlphaOnly,
                                    true);
    } else if (batched) {
        out.declare(kF, "varying vec4 v_solidColor;\n");
        out.add(kF, "cur_color = v_solidColor;\n");
    } else {
        out.declare(kF, "uniform vec4 u_solidColor;\n");
        out.add(kF, "cur_color = u_solidColor;\n");
    }
    appendBlendSnippet(out, features.framebufferFetch, key.blendMode());
    out.add(kF, "gl_FragColor = cur_color;\n");
}

} // namespace

bool destinationCopyBlend(int32_t mode) {
    return mode >= 0 && mode < 15 && kCopyBlends[mode] != nullptr;
}

std::string ProgramText::declarationsOf(int32_t stage) const {
    if (stage != kFragment) return stages[stage].declarations;
    return std::string(fetchExtension ? kFetchExtension : "") +
           (derivativesExtension ? kDerivativesExtension : "") + stages[stage].declarations;
}

std::string ProgramText::source(int32_t stage) const {
    return declarationsOf(stage) + "void main() {\n" + stages[stage].body + "}";
}

void appendColorTransformSnippet(ProgramText& text, bool transform, bool alphaOnly, bool premultiplied) {
    if (transform && alphaOnly) {
        text.declare(kF, "uniform float u_alpha_scale;\n");
        if (premultiplied) {
            text.add(kF, "  cur_color *= u_alpha_scale;\n");
        } else {
            text.add(kF, "  cur_color.a *= u_alpha_scale;\n");
            text.add(kF, kPremultiplyLine);
        }
        return;
    }
    if (transform) {
        text.declare(kF, "uniform vec4 u_ct_scale;\nuniform vec4 u_ct_bias;\n");
        text.add(kF, premultiplied
                         ? "if ( cur_color.a!=0.0 ) {\n  cur_color.rgb *= 1.0/cur_color.a;\n  cur_color = "
                           "clamp( ((cur_color * u_ct_scale) + u_ct_bias), 0.0, 1.0 );\n}\n"
                         : "if ( cur_color.a!=0.0 ) cur_color = clamp( ((cur_color * u_ct_scale) + "
                           "u_ct_bias), 0.0, 1.0 );\n");
        text.add(kF, kPremultiplyLine);
        return;
    }
    if (!premultiplied) text.add(kF, kPremultiplyLine);
}

void appendBlendSnippet(ProgramText& text, bool framebufferFetch, int32_t mode) {
    if (framebufferFetch) {
        if (mode < 1 || mode > 14) return;
        text.fetchExtension = true;
        text.add(kF, kFetchBlends[mode]);
        return;
    }
    if (mode == 10) text.add(kF, "cur_color.rgb = cur_color.aaa;\n");
}

bool writeProgramText(const ProgramKey& key, const ProgramFeatures& features, ProgramText& out) {
    out = ProgramText();
    switch (key.family) {
    case ProgramKey::kTexturedQuad:
        writeTextured(key, features, false, out);
        return true;
    case ProgramKey::kOffsetTriangles:
        writeTextured(key, features, true, out);
        return true;
    case ProgramKey::kColoredGlyphs:
        writeGlyphs(key, features, out);
        return true;
    case ProgramKey::kSolidFill:
    case ProgramKey::kBitmapFill:
    case ProgramKey::kGradientFill:
        writeFill(key, features, out);
        return true;
    default:
        return false;
    }
}

} // namespace player
