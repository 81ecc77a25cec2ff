// A drawing described once and drawn twice: written as the operation stream
// that DrawingProgram.ql turns into Graphics calls, and drawn by cairo with
// the same geometry (quadratic curves as their exact cubics, fills by the
// even-odd rule, a stroked path that ends where it began closed by a join).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "player/display/tests/FrameImage.h"
#include "player/display/tests/GraphicsFrameReference.h"

namespace player {

enum class Caps { kNone = 0, kRound = 1, kSquare = 2 };
enum class Joints { kRound = 0, kBevel = 1, kMiter = 2 };

class DrawingProgram {
public:
    // What follows is drawn in a Shape of its own, above what came before.
    void shape() {
        ops_.push_back(0);
        ++shapes_;
    }
    void lineStyle(double width, uint32_t rgb, double alpha = 1, Caps caps = Caps::kRound,
                   Joints joints = Joints::kRound, double miterLimit = 3) {
        ops_.insert(ops_.end(),
                    {1, width, double(rgb), alpha, double(int(caps)), double(int(joints)), miterLimit});
    }
    void noLine() { ops_.push_back(2); }
    void moveTo(double x, double y) { ops_.insert(ops_.end(), {3, x, y}); }
    void lineTo(double x, double y) { ops_.insert(ops_.end(), {4, x, y}); }
    void curveTo(double cx, double cy, double x, double y) { ops_.insert(ops_.end(), {5, cx, cy, x, y}); }
    void beginFill(uint32_t rgb, double alpha = 1) { ops_.insert(ops_.end(), {6, double(rgb), alpha}); }
    void endFill() { ops_.push_back(7); }

    // What the content traces when it has drawn the program.
    std::string trace() const {
        return "drew " + std::to_string(calls_()) + " calls in " + std::to_string(shapes_) + " shapes\n";
    }

    // The stream as big-endian doubles, as a ByteArray reads them.
    bool writeTo(const std::string& path) const {
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) return false;
        bool ok = true;
        for (double d : ops_) {
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            uint8_t bytes[8];
            for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(bits >> (56 - 8 * i));
            ok = ok && std::fwrite(bytes, 1, 8, out) == 8;
        }
        return std::fclose(out) == 0 && ok;
    }

    // cairo's drawing over white. Line widths pass through widthOf, so that
    // a test can ask cairo for the width the player is meant to draw.
    template <typename WidthOf>
    FrameImage drawWithCairo(int32_t width, int32_t height, WidthOf widthOf) const {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        Pen pen{cr};
        for (size_t i = 0; i < ops_.size();) {
            const int op = int(ops_[i++]);
            const double* a = &ops_[i];
            switch (op) {
            case 0:
                pen.flush();
                break;
            case 1:
                pen.flush();
                pen.line = {true, widthOf(a[0]), uint32_t(a[1]), a[2], Caps(int(a[3])), Joints(int(a[4])),
                            a[5]};
                i += 6;
                break;
            case 2:
                pen.flush();
                pen.line.active = false;
                break;
            case 3:
                pen.moveTo(a[0], a[1]);
                i += 2;
                break;
            case 4:
                pen.segment({a[0], a[1]}, nullptr);
                i += 2;
                break;
            case 5: {
                const Point control{a[0], a[1]};
                pen.segment({a[2], a[3]}, &control);
                i += 4;
                break;
            }
            case 6:
                pen.flush();
                pen.fill = {true, uint32_t(a[0]), a[1]};
                i += 2;
                break;
            case 7:
                pen.flush();
                pen.fill.active = false;
                break;
            default:
                i = ops_.size();
                break;
            }
        }
        pen.flush();
        cairo_destroy(cr);
        FrameImage image = frameImageOfCairoSurface(surface);
        cairo_surface_destroy(surface);
        return image;
    }
    FrameImage drawWithCairo(int32_t width, int32_t height) const {
        return drawWithCairo(width, height, [](double w) { return w; });
    }

private:
    struct Point {
        double x, y;
        bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    };
    struct Segment {
        Point to;
        bool curve;
        Point control;
    };
    // The segments since the last flush, as subpaths, and the styles that
    // draw them.
    struct Pen {
        cairo_t* cr;
        struct {
            bool active = false;
            double width = 0;
            uint32_t rgb = 0;
            double alpha = 1;
            Caps caps = Caps::kRound;
            Joints joints = Joints::kRound;
            double miterLimit = 3;
        } line;
        struct {
            bool active = false;
            uint32_t rgb = 0;
            double alpha = 1;
        } fill;
        struct Subpath {
            Point start;
            std::vector<Segment> segments;
        };
        std::vector<Subpath> subpaths;
        Point current{0, 0};

        void moveTo(double x, double y) {
            current = {x, y};
            subpaths.push_back({current, {}});
        }
        void segment(Point to, const Point* control) {
            if (subpaths.empty()) subpaths.push_back({current, {}});
            subpaths.back().segments.push_back({to, control != nullptr, control ? *control : Point{0, 0}});
            current = to;
        }
        void source(uint32_t rgb, double alpha) {
            cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                                  (rgb & 0xFF) / 255.0, alpha);
        }
        void trace(bool forStroke) {
            cairo_new_path(cr);
            for (const Subpath& s : subpaths) {
                if (s.segments.empty()) continue;
                cairo_move_to(cr, s.start.x, s.start.y);
                Point from = s.start;
                for (const Segment& g : s.segments) {
                    if (g.curve) {
                        const double c1x = from.x + 2.0 / 3 * (g.control.x - from.x),
                                     c1y = from.y + 2.0 / 3 * (g.control.y - from.y);
                        const double c2x = g.to.x + 2.0 / 3 * (g.control.x - g.to.x),
                                     c2y = g.to.y + 2.0 / 3 * (g.control.y - g.to.y);
                        cairo_curve_to(cr, c1x, c1y, c2x, c2y, g.to.x, g.to.y);
                    } else {
                        cairo_line_to(cr, g.to.x, g.to.y);
                    }
                    from = g.to;
                }
                if (!forStroke || from == s.start) cairo_close_path(cr);
            }
        }
        void flush() {
            if (fill.active && !subpaths.empty()) {
                trace(false);
                cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
                source(fill.rgb, fill.alpha);
                cairo_fill(cr);
            }
            if (line.active && !subpaths.empty()) {
                trace(true);
                cairo_set_line_width(cr, line.width);
                cairo_set_line_cap(cr, line.caps == Caps::kNone    ? CAIRO_LINE_CAP_BUTT
                                       : line.caps == Caps::kRound ? CAIRO_LINE_CAP_ROUND
                                                                   : CAIRO_LINE_CAP_SQUARE);
                cairo_set_line_join(cr, line.joints == Joints::kRound   ? CAIRO_LINE_JOIN_ROUND
                                        : line.joints == Joints::kBevel ? CAIRO_LINE_JOIN_BEVEL
                                                                        : CAIRO_LINE_JOIN_MITER);
                cairo_set_miter_limit(cr, line.miterLimit);
                source(line.rgb, line.alpha);
                cairo_stroke(cr);
            }
            subpaths.clear();
        }
    };

    // The operations of the stream, counted by their operand counts.
    size_t calls_() const {
        static const size_t kOperands[] = {0, 6, 0, 2, 2, 4, 2, 0};
        size_t n = 0;
        for (size_t i = 0; i < ops_.size(); i += 1 + kOperands[size_t(ops_[i])]) ++n;
        return n;
    }

    std::vector<double> ops_;
    size_t shapes_ = 0;
};

} // namespace player
