// One workload on three file layers in one run: the system's SQLite files
// as they are, the codec layer without a key, and the codec layer with one.
// The workload: 100,000 inserts in batches of 1,000, indexed lookups,
// updates and a full scan, on a fresh file each iteration. Targets: keyed
// under 20 % over plain, keyless under 2 %, in CPU time. The three run
// interleaved, nine times each, and report their medians.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/InterleavedMain.h"
#include "player/storage/sql/SqlEngineConnection.h"

namespace {

const uint8_t kBenchKey[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};

void run(sqlite3* db) {
    sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, k INTEGER, v TEXT); CREATE INDEX tk ON t(k)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t(k, v) VALUES (?1, printf('value %d padded to some length', ?1))",
                       -1, &insert, nullptr);
    for (int batch = 0; batch < 100; batch++) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < 1000; i++) {
            sqlite3_bind_int(insert, 1, (batch * 1000 + i) * 7919 % 100000);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_stmt* lookup = nullptr;
    sqlite3_prepare_v2(db, "SELECT v FROM t WHERE k = ?1", -1, &lookup, nullptr);
    for (int i = 0; i < 10000; i++) {
        sqlite3_bind_int(lookup, 1, i * 13 % 100000);
        while (sqlite3_step(lookup) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(lookup, 0));
        sqlite3_reset(lookup);
    }
    sqlite3_finalize(lookup);
    sqlite3_exec(db, "UPDATE t SET v = v || '!' WHERE k % 10 = 0", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "SELECT sum(length(v)) FROM t", nullptr, nullptr, nullptr);
}

std::string benchFile() {
    return (std::filesystem::temp_directory_path() / ("nimbra-sqlcodec-" + std::to_string(getpid()) + ".db"))
        .string();
}

void removeFile(const std::string& f) {
    std::filesystem::remove(f);
    std::filesystem::remove(f + "-journal");
}

void BM_PlainSqlite(benchmark::State& state) {
    std::string f = benchFile();
    for (auto _ : state) {
        removeFile(f);
        sqlite3* db = nullptr;
        sqlite3_open_v2(f.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix");
        run(db);
        sqlite3_close(db);
    }
    removeFile(f);
}

void BM_CodecLayer(benchmark::State& state) {
    bool keyed = state.range(0) != 0;
    std::string f = benchFile();
    for (auto _ : state) {
        removeFile(f);
        player::sql::SqlEngineConnection conn;
        conn.open(f, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, keyed ? kBenchKey : nullptr, keyed ? 16 : 0);
        run(conn.handle());
        conn.close();
    }
    removeFile(f);
}

} // namespace

BENCHMARK(BM_PlainSqlite)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_CodecLayer)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("keyed")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    return benchsupport::interleavedMain(argc, argv);
}
