// Date's setters pass on exactly the arguments given, its accessors and
// prototype functions reach the same fields; UTC fields only, so that the
// output does not depend on the machine's time zone.
function at(): Date {
    return new Date(Date.UTC(2020, 5, 15, 10, 20, 30, 400));
}
function utc(d: Date): String {
    return d.getUTCFullYear() + "-" + d.getUTCMonth() + "-" + d.getUTCDate() + " " + d.getUTCHours() + ":" +
           d.getUTCMinutes() + ":" + d.getUTCSeconds() + "." + d.getUTCMilliseconds();
}

class LateDate extends Date {
    public function LateDate() {
        super(1999, 1, 1);
    }
}

var d: Date = at();
print("fields", utc(d), d.getUTCDay(), d.dayUTC, d.time);
d.setUTCHours(5);
print("setUTCHours(5)", utc(d));
d = at();
print("setUTCHours(5, undefined)", d.setUTCHours(5, undefined), utc(d));
d = at();
print("setUTCFullYear()", d.setUTCFullYear() == at().time, utc(d));
d = at();
print("setUTCMonth(0, 31)", d.setUTCMonth(0, 31), utc(d));
d = at();
print("setUTCMinutes(61, 61, 1001)", d.setUTCMinutes(61, 61, 1001), utc(d));
d = at();
d.hoursUTC = 7;
d.millisecondsUTC = 5;
print("hoursUTC = 7, millisecondsUTC = 5", utc(d), d.hoursUTC);
d = at();
d.fullYearUTC = 2001;
d.monthUTC = 1;
d.dateUTC = 3;
print("fullYearUTC, monthUTC, dateUTC", utc(d));
d.time = 0;
print("time = 0", d.time, d.getTime());
print("setTime()", d.setTime(), d.time, d.getUTCHours());
print("invalid", d.toString(), d.toUTCString(), d.fullYearUTC);

// The prototype functions, reached through untyped references.
var u: * = at();
print("prototype setUTCHours(1, 2)", u.setUTCHours(1, 2), utc(u));
print("prototype setTime(86400000)", u.setTime(86400000), u.toUTCString());
print("prototype toJSON", u.toJSON("any key") == u.toString(), u.valueOf() === u.getTime());
var setUTCDate: Function = u.setUTCDate;
print("prototype setUTCDate.call", setUTCDate.call(u, 5), utc(u));
try {
    setUTCDate.call({}, 5);
} catch (e: Error) {
    print("prototype on an Object", e.errorID);
}
try {
    setUTCDate.call([1], 5);
} catch (e: Error) {
    print("prototype on an Array", e.errorID);
}

var names: Array = [];
for (var name: String in Date.prototype) names.push(name);
print("enumerable on the prototype", names.length, "Date.length", Date.length);
var late: LateDate = new LateDate();
print("subclass", late is Date, late.getTime() > 1000000000000, Date.UTC(1970, 0, 2), Date.UTC(99, 0));
