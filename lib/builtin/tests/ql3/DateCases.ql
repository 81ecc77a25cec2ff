// Date from QL3: the setters forward exactly the arguments given, the
// accessors and prototype functions reach the same natives. Results go to
// the global out as "case=result" lines, read by the test.
package {
    public var out: String = "";

    function note(name: String, value: *): void {
        out += name + "=" + String(value) + "\n";
    }

    // A date of fixed UTC fields.
    function at(): Date {
        return new Date(Date.UTC(2020, 5, 15, 10, 20, 30, 400));
    }

    public class LateDate extends Date {
        public function LateDate() {
            super(1999, 1, 1);
        }
    }

    public function runAll(): void {
        out = "";
        var d: Date = at();
        note("utcFields", d.getUTCFullYear() + "," + d.getUTCMonth() + "," + d.getUTCDate() + "," +
             d.getUTCHours() + "," + d.getUTCMinutes() + "," + d.getUTCSeconds() + "," + d.getUTCMilliseconds());
        note("utcDay", d.getUTCDay() + "," + d.dayUTC);
        note("time", d.getTime() + "," + d.time + "," + d.valueOf());

        d = at();
        d.setUTCHours(5);
        note("setHoursOne", d.getUTCHours() + ":" + d.getUTCMinutes() + ":" + d.getUTCSeconds() + "." +
             d.getUTCMilliseconds());
        d = at();
        note("setHoursUndefined", d.setUTCHours(5, undefined));
        d = at();
        var before: Number = d.getTime();
        note("setFullYearNone", d.setUTCFullYear() == before);
        d = at();
        note("setUTCMonthTwo", d.setUTCMonth(0, 31) + "|" + d.getUTCMonth() + "," + d.getUTCDate());
        d = at();
        d.hoursUTC = 7;
        note("accessorHours", d.getUTCHours() + ":" + d.getUTCMinutes());
        d.fullYearUTC = 2001;
        d.monthUTC = 2;
        d.dateUTC = 3;
        d.minutesUTC = 4;
        d.secondsUTC = 5;
        d.millisecondsUTC = 6;
        note("accessorsUTC", d.fullYearUTC + "-" + d.monthUTC + "-" + d.dateUTC + " " + d.hoursUTC + ":" +
             d.minutesUTC + ":" + d.secondsUTC + "." + d.millisecondsUTC);
        d.time = 0;
        note("accessorTime", d.time + "," + d.getTime());
        note("setTimeNone", d.setTime() + "," + d.getTime());
        note("invalidText", d.toString() + "|" + d.toUTCString());
        note("invalidGetter", d.getUTCFullYear() + "," + d.hours);

        d = at();
        var local: Date = at();
        local.setHours(5);
        note("localHours", local.getHours() + "," + local.hours);
        local.hours = 6;
        note("localAccessor", local.getHours());
        note("localVsUTC", d.getTimezoneOffset() == d.timezoneOffset);

        // The prototype functions, called by public name.
        var p: * = at();
        note("protoToJSON", p.toJSON("any") == p.toString());
        note("protoValueOf", p.valueOf() == p.getTime());
        note("protoSetUTCHours", p.setUTCHours(1, 2) + "|" + p.getUTCHours() + ":" + p.getUTCMinutes() + ":" +
             p.getUTCSeconds());
        note("protoSetTime", p.setTime("86400000") + "," + p.getUTCDate());
        note("protoUTCString", p.toUTCString());
        var names: String = "";
        for (var k: String in Date.prototype) names += k + ";";
        note("enumerable", names);
        note("length", Date.length);
        note("utcStatic", Date.UTC(1970, 0, 2) + "," + Date.UTC(1970, 0));
        var late: LateDate = new LateDate();
        note("subclass", late.getTime() != late.getTime() ? "NaN" : "date");
    }

    // The cases that raise.
    public function fail(name: String): * {
        var getTime: Function = Date.prototype.getTime;
        switch (name) {
        case "foreignReceiver":
            return getTime.call({}, 1);
        case "arrayReceiver":
            return getTime.call([1]);
        }
        return "no such case";
    }

    runAll();
}
