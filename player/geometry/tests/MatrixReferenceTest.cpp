// The 2D arithmetic against the Node.js reference (BigInt products,
// Math.fround single-precision steps): every result bit for bit, saturation
// and wrapping included.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "player/geometry/GeometryMath.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/tests/ReferenceFixture.h"

using namespace player;

namespace {

MATRIX readMatrix(std::istringstream& in) {
    int64_t v[7];
    for (int64_t& x : v) in >> x;
    MATRIX m;
    m.isFloat = uint32_t(v[6]);
    m._fixed = {int32_t(uint32_t(v[0])), int32_t(uint32_t(v[1])), int32_t(uint32_t(v[2])),
                int32_t(uint32_t(v[3]))};
    m.tx = int32_t(v[4]);
    m.ty = int32_t(v[5]);
    return m;
}

std::string show(const MATRIX& m) {
    std::ostringstream out;
    out << "{" << m._fixed.a << " " << m._fixed.b << " " << m._fixed.c << " " << m._fixed.d << " " << m.tx
        << " " << m.ty << " form " << m.isFloat << "}";
    return out.str();
}

bool sameElement(int32_t p, int32_t q, bool isFloat) {
    if (p == q) return true;
    if (!isFloat) return false;
    float x, y;
    std::memcpy(&x, &p, 4);
    std::memcpy(&y, &q, 4);
    return x != x && y != y; // both NaN
}

bool sameMatrix(const MATRIX& m, const MATRIX& n) {
    bool f = m.isFloat == 1;
    return m.isFloat == n.isFloat && sameElement(m._fixed.a, n._fixed.a, f) &&
           sameElement(m._fixed.b, n._fixed.b, f) && sameElement(m._fixed.c, n._fixed.c, f) &&
           sameElement(m._fixed.d, n._fixed.d, f) && m.tx == n.tx && m.ty == n.ty;
}

} // namespace

TEST(MatrixReference, AgreesBitForBitWithTheNodeReference) {
    auto lines = geometry_test::loadReferenceLines(MATRIX_REFERENCE_PATH);
    NIMBRA_REQUIRE_FIXTURE(lines, "Node.js matrix reference");
    setUseVectorKernels(false);
    int counts[6] = {};
    int failures = 0;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string op;
        in >> op;
        bool ok = true;
        std::string got;
        if (op == "mul" || op == "div") {
            int64_t p, q, r;
            in >> p >> q >> r;
            int32_t v = op == "mul" ? fixedMul(int32_t(p), int32_t(q)) : fixedDiv(int32_t(p), int32_t(q));
            ok = v == r;
            got = std::to_string(v);
            ++counts[op == "mul" ? 0 : 1];
        } else if (op == "pt") {
            MATRIX m = readMatrix(in);
            int64_t x, y, X, Y;
            in >> x >> y >> X >> Y;
            SPOINT out;
            m.transformPoint({int32_t(x), int32_t(y)}, out);
            ok = out.x == X && out.y == Y;
            got = std::to_string(out.x) + " " + std::to_string(out.y);
            ++counts[2];
        } else if (op == "rect") {
            MATRIX m = readMatrix(in);
            int64_t r[4], e[4];
            for (auto& v : r) in >> v;
            for (auto& v : e) in >> v;
            SRECT out;
            m.transformRect({int32_t(r[0]), int32_t(r[1]), int32_t(r[2]), int32_t(r[3])}, out);
            ok = out.xmin == e[0] && out.xmax == e[1] && out.ymin == e[2] && out.ymax == e[3];
            got = std::to_string(out.xmin) + " " + std::to_string(out.xmax) + " " + std::to_string(out.ymin) +
                  " " + std::to_string(out.ymax);
            ++counts[3];
        } else if (op == "concat") {
            MATRIX m1 = readMatrix(in), m2 = readMatrix(in), expected = readMatrix(in);
            MATRIX out;
            MATRIX::concat(m1, m2, out);
            ok = sameMatrix(out, expected);
            got = show(out);
            ++counts[4];
        } else if (op == "inv") {
            MATRIX m = readMatrix(in);
            int okExpected;
            in >> okExpected;
            MATRIX expected = readMatrix(in);
            MATRIX out;
            int result = m.invert(out, m.isFloat == 1);
            ok = result == okExpected && sameMatrix(out, expected);
            got = std::to_string(result) + " " + show(out);
            ++counts[5];
        } else {
            ADD_FAILURE() << "unknown line " << line;
            continue;
        }
        if (!ok && ++failures <= 20) ADD_FAILURE() << line << "\n  got " << got;
    }
    EXPECT_EQ(failures, 0);
    for (int c : counts) EXPECT_GT(c, 1000);
}
