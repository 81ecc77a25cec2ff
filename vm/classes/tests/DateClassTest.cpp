// Date objects and their class under fixed zones, by the rules of their own
// where they differ from ECMAScript (the rest is checked against Node.js by
// dates.mjs): the text forms, the setters' extra arguments, the hour given
// twice by the switch back from daylight saving, and local time before 1901
// and after 2038.
#include <cmath>

#include "vm/classes/DateTime.h"
#include "vm/classes/tests/ValueClassesFixture.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/tests/RecordingStreams.h"

namespace qvmplus::value_classes_test {
namespace {

using DateClassTest = ValueClassesTest;

// One hour east of UTC, without daylight saving.
constexpr const char* kOneHourEast = "ONE-1";

DateObject* newDate(DateClass* c, double t) {
    Atom argv[2] = {c->atom(), c->core()->doubleToAtom(t)};
    return static_cast<DateObject*>(atomPtr(c->construct(1, argv)));
}

TEST_F(DateClassTest, TextFormsOneHourEast) {
    ScopedZone zone(kOneHourEast);
    DateObject* d = newDate(dateClass(), 1294229045000.0);
    const char* want[] = {"Wed Jan 5 13:04:05 GMT+0100 2011", "Wed Jan 5 2011", "13:04:05 GMT+0100",
                          "Wed Jan 5 2011 01:04:05 PM",       "Wed Jan 5 2011", "01:04:05 PM",
                          "Wed Jan 5 12:04:05 2011 UTC"};
    for (int32_t form = 0; form < 7; form++) EXPECT_EQ(textOf(d->_toString(form)), want[form]) << form;
    EXPECT_EQ(d->_get(16), -60);
    d->_setTime(NAN);
    for (int32_t form = 0; form < 7; form++) EXPECT_EQ(textOf(d->_toString(form)), "Invalid Date") << form;
    // West of UTC the offset is written with its sign; noon and midnight are 12.
    ScopedZone west("WST+9:30");
    d->_setTime(1294229045000.0 - 12 * 3600000.0 - 4 * 60000.0 - 5000.0 + 9.5 * 3600000.0);
    EXPECT_EQ(textOf(d->_toString(0)), "Wed Jan 5 00:00:00 GMT-0930 2011");
    EXPECT_EQ(textOf(d->_toString(5)), "12:00:00 AM");
}

TEST_F(DateClassTest, ConstructAndCall) {
    ScopedZone zone(kOneHourEast);
    DateClass* c = dateClass();
    double before;
    fillCurrentTimeMillis(&before);
    Atom argv[8] = {c->atom()};
    auto* now = static_cast<DateObject*>(atomPtr(c->construct(0, argv)));
    EXPECT_GE(now->valueOf(), before);
    EXPECT_LT(now->valueOf(), before + 60000);
    EXPECT_EQ(now->getDelegate(), c->prototype());
    // The prototype is an invalid date.
    EXPECT_TRUE(std::isnan(static_cast<DateObject*>(c->prototype())->valueOf()));

    struct Case {
        Atom arg;
        double want;
    } one[] = {
        {strAtom("1/5/2011"), 1294182000000.0},
        {num(8.64e15), 8.64e15},
        {num(8.64e15 + 1), NAN},
        {num(-0.0), 0},
        {num(1.9), 1},
        {nullObjectAtom, 0},
        {strAtom("2011-01-05"), NAN},
        {trueAtom, 1},
    };
    for (const Case& k : one) {
        argv[1] = k.arg;
        const double got = static_cast<DateObject*>(atomPtr(c->construct(1, argv)))->valueOf();
        if (std::isnan(k.want)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            EXPECT_EQ(got, k.want);
            EXPECT_FALSE(std::signbit(got));
        }
    }
    // Fields in local time: new Date(2011, 0, 5) is local midnight; years
    // 0..99 are 1900..1999.
    argv[1] = num(2011), argv[2] = num(0), argv[3] = num(5);
    EXPECT_EQ(static_cast<DateObject*>(atomPtr(c->construct(3, argv)))->valueOf(), 1294182000000.0);
    argv[1] = num(99), argv[2] = num(11);
    EXPECT_EQ(static_cast<DateObject*>(atomPtr(c->construct(2, argv)))->_get(8), 1999);
    // Calling ignores its arguments and gives the current time as text.
    const Atom text = c->call(3, argv);
    ASSERT_EQ(atomKind(text), kStringType);
    const std::string s = textOf(static_cast<String*>(atomPtr(text)));
    EXPECT_NE(s.find(" GMT+0100 "), std::string::npos) << s;
    EXPECT_EQ(s.find("1999"), std::string::npos) << s;

    // The statics.
    Atom utc[] = {num(2011), num(0), num(5), num(12), num(4), num(5)};
    EXPECT_EQ(c->UTC(2, utc), 1293840000000.0);
    EXPECT_EQ(c->UTC(6, utc), 1294229045000.0);
    Atom late[] = {num(275760), num(8), num(13), num(0), num(0), num(0), num(1)};
    EXPECT_TRUE(std::isnan(c->UTC(7, late)));
    late[6] = num(0);
    EXPECT_EQ(c->UTC(7, late), 8.64e15);
    Atom frac[] = {num(99.5), num(0)};
    EXPECT_EQ(getDateField(c->UTC(2, frac), 0), 1999);
    Atom minusOne[] = {num(-1), num(0)};
    EXPECT_EQ(getDateField(c->UTC(2, minusOne), 0), -1);
    EXPECT_EQ(c->parse(strAtom("Wed Jan 5 12:04:05 2011 UTC")), 1294229045000.0);
    EXPECT_TRUE(std::isnan(c->parse(num(12))));

    RecordingStream stream;
    PrintWriter writer;
    writer.stream = &stream;
    writer.core = core;
    newDate(c, 1294229045000.0)->describe(writer);
    EXPECT_EQ(stream.output().rfind("<Wed Jan 5 13:04:05 GMT+0100 2011>@", 0), 0u) << stream.output();
}

TEST_F(DateClassTest, SettersConvertEveryArgumentAndStopAtNaN) {
    ScopedZone zone(kOneHourEast);
    DateObject* d = newDate(dateClass(), NAN);
    Atom y2000[] = {num(2000)};
    // setFullYear of an invalid date starts from local midnight of 1 January.
    EXPECT_EQ(d->setDateFields(1, 1, y2000), 946681200000.0);
    d->_setTime(NAN);
    Atom five[] = {num(5)};
    EXPECT_TRUE(std::isnan(d->setDateFields(2, 1, five)));
    EXPECT_TRUE(std::isnan(d->setDateFields(-4, 1, five)));
    d->_setTime(946681200000.0);
    Atom withNaN[] = {num(1), num(NAN)};
    EXPECT_TRUE(std::isnan(d->setDateFields(4, 2, withNaN)));
    // An argument beyond those the setter names is converted and tested too.
    d->_setTime(0);
    Atom extra[] = {num(2000), num(0), num(1), num(NAN)};
    EXPECT_TRUE(std::isnan(d->setDateFields(1, 4, extra)));
    d->_setTime(0);
    Atom extraValid[] = {num(2000), num(0), num(1), num(7)};
    EXPECT_EQ(d->setDateFields(-1, 4, extraValid), 946684800000.0);
    // Month and date overflow.
    d->_setTime(1294229045000.0);
    Atom twelve[] = {num(12)};
    d->setDateFields(2, 1, twelve);
    EXPECT_EQ(d->_get(8), 2012);
    EXPECT_EQ(d->_get(9), 0);
    Atom zero[] = {num(0)};
    d->setDateFields(3, 1, zero);
    EXPECT_EQ(d->_get(9), 11);
    EXPECT_EQ(d->_get(10), 31);
    EXPECT_EQ(d->_get(8), 2011);
    EXPECT_EQ(d->_get(18), 0);
}

TEST_F(DateClassTest, LocalTimeAroundTheSwitchesOfDaylightSaving) {
    ScopedZone zone("America/New_York");
    double t;
    // 02:30 on 13 March 2011 does not exist: it is read one hour later, 03:30 EDT.
    makeDateFromFields(&t, 2011, 2, 13, 2, 30, 0, 0, false);
    EXPECT_EQ(t, 1300001400000.0);
    // 01:30 on 6 November 2011 occurs twice: it is read as standard time.
    makeDateFromFields(&t, 2011, 10, 6, 1, 30, 0, 0, false);
    EXPECT_EQ(t, 1320561000000.0);
    EXPECT_EQ(parseDateString(u"Nov 6 2011 01:30:00"), 1320561000000.0);
    // The last millisecond before the switch is still standard time.
    EXPECT_EQ(getDateField(1299999600000.0 - 1, 16), 300);
    EXPECT_EQ(getDateField(1299999600000.0, 16), 240);
}

TEST_F(DateClassTest, DaylightSavingBefore1901AndAfter2038) {
    ScopedZone zone("America/New_York");
    // A 32-bit seconds count would wrap these into other years (1890 into
    // 2026, in summer time; 2050 into 1914, without it).
    const double july1890 = -2508825600000.0; // 1 July, 16:00 UTC
    const double july2050 = 2540304000000.0;
    EXPECT_EQ(DaylightSavingTA(july1890), 0);
    EXPECT_EQ(DaylightSavingTA(july2050), 3600000.0);
    EXPECT_EQ(getDateField(july1890, 12), 11);
    EXPECT_EQ(getDateField(july2050, 12), 12);
    EXPECT_EQ(getDateField(july2050, 16), 240);
    char16_t units[kDateTextCapacity];
    const int32_t n = formatDateText(july2050, 0, units);
    EXPECT_EQ(std::u16string(units, size_t(n)), u"Fri Jul 1 12:00:00 GMT-0400 2050");
    // And the far ends of the time range.
    EXPECT_EQ(getDateField(8.64e15, 8), 275760);
    EXPECT_EQ(getDateField(-8.64e15, 8), -271821);
}

} // namespace
} // namespace qvmplus::value_classes_test
