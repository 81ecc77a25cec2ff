// The legacy Date through the player's global "Date" and the natives of
// class id 103: the cases of its arithmetic and version rules, every getter
// and setter against Node's Date over a seeded sample of instants and a
// table of edge instants and arguments in five time zones,
// and the text form against Python's time.strftime.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/corefoundation/HostCFTime.h"
#include "player/core/tests/LegacyClassesFixture.h"
#include "player/foundation/PlayerClock.h"
#include "player/legacy/LegacyDate.h"
#include "tests/support/peer/Peer.h"

namespace player::testing {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sets the zone the platform's time queries answer for, and restores it.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (old) old_ = old;
        setenv("TZ", zone, 1);
        hostcf::TimeZone::resetSystem();
    }
    ~ZoneScope() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        hostcf::TimeZone::resetSystem();
    }

private:
    bool had_ = false;
    std::string old_;
};

// January 31, 2001, 10:00 UTC.
constexpr double kJanuary31 = 980935200000.0;

class CoreLegacyDateTest : public LegacyClassesTest {
protected:
    ScriptObject* date(std::vector<A> args) { return construct("Date", std::move(args)); }
    double number(A value) { return value.unboxed().toNumberFast(); }
    double dateCall(ScriptObject* self, uint32_t index, std::vector<double> args) {
        std::vector<A> atoms;
        for (double d : args) atoms.push_back(num(d));
        return number(call(103, index, A::fromObjectPointer(self), atoms));
    }
    double stored(ScriptObject* self) {
        double t = kNaN;
        EXPECT_TRUE(legacyDateValue(self, &t));
        return t;
    }
};

TEST_F(CoreLegacyDateTest, ArithmeticAndVersionCases) {
    ZoneScope utc("UTC");
    inPlayer([&] {
        ScriptObject* dateClass = global->findVariableNamed("Date")->value.unboxed().asObject();
        const A self = A::fromObjectPointer(dateClass);
        // UTC: two arguments at least, the list ending at the first undefined.
        EXPECT_EQ(946684800000.0, number(call(103, 257, self, {num(2000), num(0)})));
        EXPECT_EQ("(undefined)", show(call(103, 257, self, {num(2000)})));
        EXPECT_EQ("(undefined)", show(call(103, 257, self, {num(2000), A::undefined(), num(5)})));
        // Years below 100 are of the 1900s, negative ones included.
        EXPECT_EQ(1999.0, dateCall(date({num(99), num(0)}), 0, {}));
        EXPECT_EQ(1895.0, dateCall(date({num(-5), num(0)}), 0, {}));
        EXPECT_EQ(-2240524800000.0, number(call(103, 257, self, {num(-1), num(0)})));
        // One argument is the time value itself; none is the wall clock.
        EXPECT_EQ(12.75, stored(date({num(12.75)})));
        ScriptObject* now = date({});
        EXPECT_NEAR(wallClockMs(), stored(now), 5000.0);
        EXPECT_EQ(kDateKind, now->kind());

        // The hour turns half a millisecond early.
        EXPECT_EQ(1.0, dateCall(date({num(3599999.5)}), 133, {}));
        EXPECT_EQ(0.0, dateCall(date({num(3599999.4)}), 133, {}));
        // The weekday of a date before 1970 is 0 to 6.
        EXPECT_EQ(3.0, dateCall(date({num(-86400000.0)}), 132, {}));
        // setTime clips: beyond 8.64e15 is NaN, -0.5 becomes +0.
        ScriptObject* d = date({num(0)});
        EXPECT_TRUE(std::isnan(dateCall(d, 17, {8.64e15 + 1})));
        EXPECT_TRUE(std::isnan(dateCall(d, 0, {})));
        EXPECT_EQ("Invalid Date", show(call(103, 19, A::fromObjectPointer(d), {})));
        EXPECT_EQ(0.0, dateCall(d, 17, {-0.5}));
        EXPECT_FALSE(std::signbit(stored(d)));
        // A month of NaN is January.
        dateCall(d, 17, {kJanuary31});
        dateCall(d, 10, {kNaN});
        EXPECT_EQ(0.0, dateCall(d, 2, {}));

        // A month set without a day on January 31: February's last day from
        // version 7, March before.
        for (int32_t version : {6, 7, 8}) {
            SCOPED_TRACE(version);
            p().version = version;
            for (double year : {2001.0, 2004.0}) {
                ScriptObject* jan31 = date({num(year), num(0), num(31)});
                dateCall(jan31, 10, {1});
                const bool leap = year == 2004.0;
                if (version >= 7) {
                    EXPECT_EQ(1.0, dateCall(jan31, 2, {}));
                    EXPECT_EQ(leap ? 29.0 : 28.0, dateCall(jan31, 3, {}));
                } else {
                    EXPECT_EQ(2.0, dateCall(jan31, 2, {}));
                    EXPECT_EQ(leap ? 2.0 : 3.0, dateCall(jan31, 3, {}));
                }
            }
            // Before 1970 the time of day is negative: from version 8 the
            // date setters take it from the right day.
            ScriptObject* old = date({num(-1.5 * 86400000.0)}); // 1969-12-30 12:00 UTC
            dateCall(old, 11, {20});
            EXPECT_EQ(version >= 8 ? 20.0 : 19.0, dateCall(old, 3, {}));
            EXPECT_EQ(12.0, dateCall(old, 5, {}));
        }
        p().version = 8;

        // Methods on objects that are no Date do nothing.
        ScriptObject* plain = keep(player()->legacy().createScriptObject(4));
        EXPECT_EQ("(undefined)", show(call(103, 0, A::fromObjectPointer(plain), {})));
        // Called as a function: the text of now.
        const std::string text = show(call(103, 256, self, {}));
        EXPECT_NE(std::string::npos, text.find(" GMT+0000 ")) << text;
        EXPECT_EQ(text.substr(0, 3), formatDateText(wallClockMs()).substr(0, 3));
    });
}

// Every getter and setter agrees with Node's Date, but where the Part's
// rules differ: the clamp of a month set without a day (Node is given the
// clamped day), and the local time of the hour around a change of the zone's
// offset, which Node resolves by its own rule.
TEST_F(CoreLegacyDateTest, GettersAndSettersAgreeWithNode) {
    NIMBRA_REQUIRE_PEER(nimbra::test::programPresent("node"), "node (nodejs)");
    // A seeded sample over the ranges below, and the edge table: every edge
    // instant with every argument in turn at each of its edge values (the
    // others in the middle of their ranges), and with all of them at their
    // lowest and at their highest.
    constexpr int kSampled = 10000;
    std::mt19937_64 random(20261229);
    std::uniform_real_distribution<double> span(-2208988800000.0, 4102444800000.0); // 1900 to 2100
    struct Instant {
        double t;
        int32_t y, m, d, h, mi, s, ms, yy;
    };
    std::vector<Instant> instants(kSampled);
    for (Instant& i : instants) {
        i.t = std::floor(span(random));
        i.y = int32_t(random() % 201) + 1900;
        i.m = int32_t(random() % 16) - 2;
        i.d = int32_t(random() % 40) - 4;
        i.h = int32_t(random() % 28) - 2;
        i.mi = int32_t(random() % 70) - 5;
        i.s = int32_t(random() % 70) - 5;
        i.ms = int32_t(random() % 1200) - 100;
        i.yy = int32_t(random() % 150);
    }
    // The ends of the span, the epoch, the ends of days around the leap day
    // of 2000, of 1900 (no leap day) and of 2096, of a year, and of a 32-bit
    // second count.
    const double edgeInstants[] = {-2208988800000.0,
                                   4102444799999.0,
                                   0.0,
                                   -1.0,
                                   1.0,
                                   951782400000.0,
                                   951868799999.0,
                                   -2203891200001.0,
                                   -2203891200000.0,
                                   3981312000000.0,
                                   3981398399999.0,
                                   946684799999.0,
                                   946684800000.0,
                                   2147483647999.0,
                                   2147483648000.0};
    const std::vector<int32_t> edgeY = {1900, 1901, 1969, 1970, 2000, 2037, 2038, 2099, 2100},
                               edgeM = {-2, -1, 0, 1, 2, 10, 11, 12, 13},
                               edgeD = {-4, -1, 0, 1, 28, 29, 30, 31, 35},
                               edgeH = {-2, -1, 0, 1, 22, 23, 24, 25},
                               edgeMi = {-5, -1, 0, 1, 58, 59, 60, 64},
                               edgeMs = {-100, -1, 0, 1, 998, 999, 1000, 1099},
                               edgeYY = {0, 1, 69, 70, 99, 100, 149};
    for (double t : edgeInstants) {
        const Instant middle{t, 2000, 5, 15, 12, 30, 30, 500, 75};
        instants.push_back(middle);
        instants.push_back({t, 1900, -2, -4, -2, -5, -5, -100, 0});
        instants.push_back({t, 2100, 13, 35, 25, 64, 64, 1099, 149});
        const auto each = [&](const std::vector<int32_t>& values, int32_t Instant::*field) {
            for (int32_t v : values) {
                Instant i = middle;
                i.*field = v;
                instants.push_back(i);
            }
        };
        each(edgeY, &Instant::y);
        each(edgeM, &Instant::m);
        each(edgeD, &Instant::d);
        each(edgeH, &Instant::h);
        each(edgeMi, &Instant::mi);
        each(edgeMi, &Instant::s);
        each(edgeMs, &Instant::ms);
        each(edgeYY, &Instant::yy);
    }
    const size_t kInstants = instants.size();
    char path[] = "/tmp/legacy_date_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        std::ofstream file(path);
        file.precision(17);
        for (const Instant& i : instants)
            file << i.t << ' ' << i.y << ' ' << i.m << ' ' << i.d << ' ' << i.h << ' ' << i.mi << ' ' << i.s
                 << ' ' << i.ms << ' ' << i.yy << '\n';
    }
    // Each line: the getters (local, then UTC), the offset, the setters'
    // results, UTC and the local constructor.
    const char* script = R"JS(
const lines = require('fs').readFileSync(process.argv[2], 'utf8').trim().split('\n');
const out = [];
const last = (y, m, utc) => utc ? new Date(Date.UTC(y, m + 1, 0)).getUTCDate() : new Date(y, m + 1, 0).getDate();
for (const line of lines) {
  const [t, y, m, d, h, mi, s, ms, yy] = line.split(' ').map(Number);
  const x = new Date(t), r = [];
  r.push(x.getFullYear(), x.getFullYear() - 1900, x.getMonth(), x.getDate(), x.getDay(), x.getHours(),
         x.getMinutes(), x.getSeconds(), x.getMilliseconds());
  r.push(x.getUTCFullYear(), x.getUTCFullYear() - 1900, x.getUTCMonth(), x.getUTCDate(), x.getUTCDay(),
         x.getUTCHours(), x.getUTCMinutes(), x.getUTCSeconds(), x.getUTCMilliseconds());
  r.push(x.getTimezoneOffset());
  const f = () => new Date(t);
  const mm = ((m % 12) + 12) % 12, ym = x.getFullYear() + Math.floor(m / 12);
  const umm = mm, uym = x.getUTCFullYear() + Math.floor(m / 12);
  r.push(f().setFullYear(y, m, d), f().setFullYear(y), f().setMonth(m, d),
         f().setMonth(m, Math.min(x.getDate(), last(ym, mm, false) + (m < 0 || m > 11 ? 99 : 0))),
         f().setDate(d), f().setHours(h, mi), f().setHours(h), f().setMinutes(mi, s, ms), f().setSeconds(s),
         f().setMilliseconds(ms), f().setYear(yy), f().setTime(t + ms));
  r.push(f().setUTCFullYear(y, m, d), f().setUTCMonth(m, d),
         f().setUTCMonth(m, Math.min(x.getUTCDate(), last(uym, umm, true) + (m < 0 || m > 11 ? 99 : 0))),
         f().setUTCDate(d), f().setUTCHours(h, mi, s, ms), f().setUTCMinutes(mi), f().setUTCSeconds(s, ms),
         f().setUTCMilliseconds(ms));
  r.push(Date.UTC(yy, m, d, h, mi, s, ms), new Date(y, m, d, h, mi, s, ms).getTime());
  out.push(r.join(' '));
}
process.stdout.write(out.join('\n') + '\n');
)JS";
    char scriptPath[] = "/tmp/legacy_date_js_XXXXXX";
    const int sfd = mkstemp(scriptPath);
    ASSERT_GE(sfd, 0);
    ::close(sfd);
    std::ofstream(scriptPath) << script;

    // Our methods in the order of Node's columns; -1 marks the offset.
    struct Column {
        uint32_t method;
        int32_t arguments; // which Instant fields, as a code
    };
    enum Args { kNone, kYMD, kY, kMD, kM, kD, kHMi, kH, kMiSMs, kS, kMs, kYY, kT, kHMiSMs, kMi, kSMs };
    const std::vector<Column> columns = {
        {0, kNone},     {1, kNone},   {2, kNone},   {3, kNone},   {4, kNone},   {5, kNone},   {6, kNone},
        {7, kNone},     {8, kNone},   {128, kNone}, {129, kNone}, {130, kNone}, {131, kNone}, {132, kNone},
        {133, kNone},   {134, kNone}, {135, kNone}, {136, kNone}, {18, kNone},  {9, kYMD},    {9, kY},
        {10, kMD},      {10, kM},     {11, kD},     {12, kHMi},   {12, kH},     {13, kMiSMs}, {14, kS},
        {15, kMs},      {20, kYY},    {17, kT},     {137, kYMD},  {138, kMD},   {138, kM},    {139, kD},
        {140, kHMiSMs}, {141, kMi},   {142, kSMs},  {143, kMs},
    };
    auto argumentsOf = [](const Instant& i, int32_t code) -> std::vector<double> {
        switch (code) {
        case kYMD:
            return {double(i.y), double(i.m), double(i.d)};
        case kY:
            return {double(i.y)};
        case kMD:
            return {double(i.m), double(i.d)};
        case kM:
            return {double(i.m)};
        case kD:
            return {double(i.d)};
        case kHMi:
            return {double(i.h), double(i.mi)};
        case kH:
            return {double(i.h)};
        case kMiSMs:
            return {double(i.mi), double(i.s), double(i.ms)};
        case kS:
            return {double(i.s)};
        case kMs:
            return {double(i.ms)};
        case kYY:
            return {double(i.yy)};
        case kT:
            return {i.t + i.ms};
        case kHMiSMs:
            return {double(i.h), double(i.mi), double(i.s), double(i.ms)};
        case kMi:
            return {double(i.mi)};
        case kSMs:
            return {double(i.s), double(i.ms)};
        default:
            return {};
        }
    };

    for (const char* zone :
         {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Pacific/Chatham"}) {
        SCOPED_TRACE(zone);
        ZoneScope scope(zone);
        const std::string command = std::string("TZ='") + zone + "' node " + scriptPath + " " + path;
        std::FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(nullptr, pipe);
        std::string line;
        std::vector<std::vector<double>> theirs;
        theirs.reserve(kInstants);
        {
            char buffer[8192];
            while (std::fgets(buffer, sizeof buffer, pipe)) {
                std::istringstream in(buffer);
                std::vector<double> row;
                std::string word;
                while (in >> word) row.push_back(word == "NaN" ? kNaN : std::strtod(word.c_str(), nullptr));
                theirs.push_back(std::move(row));
            }
        }
        ASSERT_EQ(0, ::pclose(pipe));
        ASSERT_EQ(size_t(kInstants), theirs.size());

        int64_t compared = 0, atOffsetChanges = 0, other = 0;
        std::string firstOther;
        // Whether the zone's offset changes within 15 hours of a time: the
        // local-to-UTC rule looks the zone up at the local time itself, as if
        // it were a UTC time, up to 14 hours away from the instant meant.
        auto nearChange = [](double t) {
            if (!std::isfinite(t)) return false;
            constexpr double kWindow = 15 * 3600000.0;
            const double before = legacydate::localTime(t - kWindow) - (t - kWindow);
            const double after = legacydate::localTime(t + kWindow) - (t + kWindow);
            return before != after;
        };
        inPlayer([&] {
            ScriptObject* dateClass = global->findVariableNamed("Date")->value.unboxed().asObject();
            ScriptObject* d = date({num(0)});
            for (size_t n = 0; n < instants.size(); ++n) {
                const Instant& i = instants[n];
                ASSERT_EQ(columns.size() + 2, theirs[n].size());
                std::vector<double> ours;
                // Getters leave the date as it is; each setter starts from t.
                dateCall(d, 17, {i.t});
                bool changed = false;
                for (const Column& column : columns) {
                    if (changed) dateCall(d, 17, {i.t});
                    changed = column.arguments != kNone;
                    ours.push_back(dateCall(d, column.method, argumentsOf(i, column.arguments)));
                }
                ours.push_back(
                    number(call(103, 257, A::fromObjectPointer(dateClass),
                                {num(i.yy), num(i.m), num(i.d), num(i.h), num(i.mi), num(i.s), num(i.ms)})));
                ScriptObject* made = construct(
                    "Date", {num(i.y), num(i.m), num(i.d), num(i.h), num(i.mi), num(i.s), num(i.ms)});
                ours.push_back(stored(made));
                // Objects made per instant go at once.
                for (ScriptObject*& slot : kept)
                    if (slot == made)
                        ScriptAtom::release(ScriptAtom::fromObjectPointer(slot)), slot = nullptr;
                for (size_t c = 0; c < ours.size(); ++c) {
                    ++compared;
                    const double a = ours[c], b = theirs[n][c];
                    if (a == b || (std::isnan(a) && std::isnan(b))) continue;
                    if (nearChange(a) || nearChange(b) || nearChange(i.t)) {
                        ++atOffsetChanges;
                        continue;
                    }
                    if (other++ == 0) {
                        std::ostringstream text;
                        text.precision(17);
                        text << "instant " << i.t << " column " << c << ": ours " << a << ", Node " << b;
                        firstOther = text.str();
                    }
                }
            }
        });
        EXPECT_EQ(0, other) << firstOther;
        // The hour of a change is rare: well under one value in a thousand.
        EXPECT_LT(atOffsetChanges * 1000, compared) << atOffsetChanges << " of " << compared;
        std::printf("%s: %lld values compared, %lld differ around offset changes\n", zone,
                    static_cast<long long>(compared), static_cast<long long>(atOffsetChanges));
    }
    std::remove(path);
    std::remove(scriptPath);
}

// The text form: weekday, month, day, time, offset and year as strftime
// writes the same fields of the C library's local time.
TEST_F(CoreLegacyDateTest, TextFormAgreesWithStrftime) {
    NIMBRA_REQUIRE_PEER(nimbra::test::pythonModulesPresent("time"), "Python's time module");
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> span(-2208988800.0, 4102444800.0);
    std::vector<double> seconds(2000);
    for (double& s : seconds) s = std::floor(span(random));
    char path[] = "/tmp/legacy_date_text_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        std::ofstream file(path);
        file.precision(17);
        for (double s : seconds) file << s << '\n';
    }
    for (const char* zone :
         {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Pacific/Chatham"}) {
        SCOPED_TRACE(zone);
        ZoneScope scope(zone);
        const std::string command =
            std::string("TZ='") + zone + "' '" + nimbra::test::python3() +
            "' -c \"import sys, time\nfor s in open(sys.argv[1]): "
            "print(time.strftime('%a %b %-d %H:%M:%S GMT%z %Y', time.localtime(float(s))))\" " +
            path;
        std::FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(nullptr, pipe);
        char buffer[256];
        size_t n = 0;
        while (std::fgets(buffer, sizeof buffer, pipe) && n < seconds.size()) {
            std::string theirs(buffer);
            if (!theirs.empty() && theirs.back() == '\n') theirs.pop_back();
            EXPECT_EQ(theirs, formatDateText(seconds[n] * 1000)) << seconds[n];
            ++n;
        }
        EXPECT_EQ(0, ::pclose(pipe));
        EXPECT_EQ(seconds.size(), n);
    }
    std::remove(path);
    // The example of an hour east of UTC without daylight saving.
    ZoneScope plusOne("<+01>-1");
    EXPECT_EQ("Mon Dec 14 23:17:55 GMT+0100 2026", formatDateText(1797286675000.0));
    EXPECT_EQ("Invalid Date", formatDateText(kNaN));
}

} // namespace
} // namespace player::testing
