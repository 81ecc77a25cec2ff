// Random polygons and curved paths under both rules: the triangles' area
// and their union against the region shapely makes of the same flattened
// path (mesh_oracle.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

#include "player/render/gl/mesh/tests/MeshFixture.h"
#include "tests/support/peer/Peer.h"

namespace player {
namespace {

using namespace meshtest;

// The squared flattening tolerance: 2 units.
constexpr int32_t kTolerance = 4;

struct PathCase {
    std::string name;
    bool evenOdd;
    bool curves;
    uint32_t seed;
    // Vertices per sub-path: up to 9, or 20 to 40 for dense crossings; a
    // dense path spans 40,000 units, as a drawing of 2,000 pixels in twips
    // does (crossings inside a unit stay where the strip puts them, so a
    // path's error grows with its crossings, not with its size).
    bool dense = false;
    // Rows between one sub-path's band of rows and the next (each of its
    // points, controls too, inside its own band, so that the region falls
    // into parts swept one by one: apart, or touching at 0); negative, the
    // sub-paths anywhere.
    int32_t bandGap = -1;
};

// Sub-paths of random vertices (with random curve controls when curved),
// each closed, fill 1 on the left.
MeshPtr randomPath(const PathCase& c) {
    std::mt19937 rng(c.seed);
    std::uniform_int_distribution<int32_t> coord(0, c.dense ? 40000 : 4000),
        count(c.dense ? 20 : 3, c.dense ? 40 : 9), rings(1, 3), coin(0, 1);
    ShapeMeshBuilder b;
    b.begin(1, 0);
    b.setFill0(1, c.evenOdd);
    const bool banded = c.bandGap >= 0;
    const int32_t n = banded ? rings(rng) + 1 : rings(rng);
    constexpr int32_t kBand = 1300;
    std::uniform_int_distribution<int32_t> inBand(0, kBand);
    for (int32_t r = 0; r < n; ++r) {
        const auto y = [&] { return banded ? r * (kBand + c.bandGap) + inBand(rng) : coord(rng); };
        const int32_t x0 = coord(rng), y0 = y();
        b.moveTo(x0, y0);
        const int32_t k = count(rng);
        for (int32_t i = 0; i < k; ++i) {
            const bool last = i == k - 1;
            const int32_t x1 = last ? x0 : coord(rng), y1 = last ? y0 : y();
            const bool curve = c.curves && coin(rng);
            if (curve && !banded) {
                b.curveTo(coord(rng), coord(rng), x1, y1);
            } else if (curve) {
                const int32_t cx = coord(rng), cy = y();
                b.curveTo(cx, cy, x1, y1);
            } else {
                b.lineTo(x1, y1);
            }
        }
    }
    return MeshPtr(b.end());
}

// The flattened path in path order: the mesh keeps its edges in the order
// the path made them (a reversed edge's points read backwards).
void writeRings(std::ostream& out, const ShapeMesh& mesh) {
    std::vector<MeshPoint> ring;
    const auto flush = [&] {
        if (ring.size() >= 3) {
            out << "ring";
            for (const MeshPoint& p : ring) out << ' ' << p.x << ' ' << p.y;
            if (ring.front().x != ring.back().x || ring.front().y != ring.back().y)
                out << ' ' << ring.front().x << ' ' << ring.front().y;
            out << '\n';
        }
        ring.clear();
    };
    for (const MeshEdge& e : mesh.edges) {
        const bool reversed = (e.flags & MeshEdge::kReversed) != 0;
        for (uint32_t i = 0; i < e.pointCount; ++i) {
            const MeshPoint& p = mesh.points[uint32_t(e.firstPoint) + (reversed ? e.pointCount - 1 - i : i)];
            if (!ring.empty() && i == 0) {
                const MeshPoint& q = ring.back();
                if (q.x == p.x && q.y == p.y) continue;
                flush();
            }
            ring.push_back(p);
        }
    }
    flush();
}

TEST(MeshOracle, TrianglesCoverTheRegionShapelyMakes) {
    NIMBRA_REQUIRE_PEER(nimbra::test::pythonModulesPresent("shapely"), "python3-shapely");
    std::vector<PathCase> cases;
    for (uint32_t seed = 1; seed <= 40; ++seed)
        for (bool curves : {false, true})
            for (bool evenOdd : {true, false}) {
                const std::string kind = curves ? "curves" : "polygon";
                cases.push_back(
                    {kind + std::to_string(seed), evenOdd, curves, seed * 7919u + (curves ? 1u : 0u)});
                if (seed <= 10)
                    cases.push_back(
                        {"dense_" + kind + std::to_string(seed), evenOdd, curves, seed * 104729u, true});
                // Sub-paths in bands of rows apart or touching: the region
                // swept part by part, its fill the union of the parts'.
                if (seed <= 20)
                    cases.push_back({"banded_" + kind + std::to_string(seed), evenOdd, curves,
                                     seed * 15485863u, false, seed % 2 ? 0 : 40});
            }
    const std::string file = ::testing::TempDir() + "mesh_oracle_cases-" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream out(file);
        for (const PathCase& c : cases) {
            MeshPtr mesh = randomPath(c);
            ASSERT_TRUE(mesh->tessellate(kTolerance)) << c.name;
            out << "case " << c.name << ' ' << (c.evenOdd ? "evenodd" : "nonzero") << '\n';
            writeRings(out, *mesh);
            for (const MeshFillRegion* r : mesh->regions)
                for (uint32_t i = 0; i + 2 < r->triangles.length; i += 3) {
                    out << "tri";
                    for (uint32_t k = 0; k < 3; ++k) {
                        const MeshPoint& p = mesh->points[r->triangles[i + k]];
                        out << ' ' << p.x << ' ' << p.y;
                    }
                    out << '\n';
                }
            out << "end\n";
        }
    }
    const std::string command =
        "'" + nimbra::test::python3() + "' '" MESH_ORACLE_SCRIPT "' '" + file + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pclose(pipe);
    std::remove(file.c_str());
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find(std::to_string(cases.size()) + " cases, 0 failed"), std::string::npos) << output;
}

} // namespace
} // namespace player
