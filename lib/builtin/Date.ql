// Date: a point in time with its calendar fields, local and universal. The
// time value, calendar arithmetic and texts are native; the methods here
// pick a native by field and time base and forward their arguments.
package {
    [native(cls="DateClass", gc="exact", instance="DateObject", methods="auto", construct="override")]
    public dynamic class Date {
        public static const length: int = 7;

        // Construction and calls are the class object's own; this runs only
        // as the base constructor of a subclass, and ignores its arguments.
        public function Date(year: * = undefined, month: * = undefined, date: * = undefined,
                             hours: * = undefined, minutes: * = undefined, seconds: * = undefined,
                             ms: * = undefined) {}

        public static final native function parse(s: *): Number;
        [native("BuiltinNatives::dateUTC")]
        public static final native function UTC(year: *, month: *, date: * = 1, hours: * = 0, minutes: * = 0,
                                                seconds: * = 0, ms: * = 0, ...rest): Number;

        QL3 native function valueOf(): Number;
        private native function _toString(kind: int): String;
        private native function _setTime(t: Number): Number;
        private native function _get(field: int): Number;

        QL3 function setTime(t: * = undefined): Number {
            return _setTime(Number(t));
        }
        QL3 function toString(): String {
            return _toString(0);
        }
        QL3 function toDateString(): String {
            return _toString(1);
        }
        QL3 function toTimeString(): String {
            return _toString(2);
        }
        QL3 function toLocaleString(): String {
            return _toString(3);
        }
        QL3 function toLocaleDateString(): String {
            return _toString(4);
        }
        QL3 function toLocaleTimeString(): String {
            return _toString(5);
        }
        QL3 function toUTCString(): String {
            return _toString(6);
        }

        QL3 native function getUTCFullYear(): Number;
        QL3 native function getUTCMonth(): Number;
        QL3 native function getUTCDate(): Number;
        QL3 native function getUTCDay(): Number;
        QL3 native function getUTCHours(): Number;
        QL3 native function getUTCMinutes(): Number;
        QL3 native function getUTCSeconds(): Number;
        QL3 native function getUTCMilliseconds(): Number;
        QL3 native function getFullYear(): Number;
        QL3 native function getMonth(): Number;
        QL3 native function getDate(): Number;
        QL3 native function getDay(): Number;
        QL3 native function getHours(): Number;
        QL3 native function getMinutes(): Number;
        QL3 native function getSeconds(): Number;
        QL3 native function getMilliseconds(): Number;
        QL3 native function getTimezoneOffset(): Number;
        QL3 native function getTime(): Number;

        private native function _setFullYear(...args): Number;
        private native function _setMonth(...args): Number;
        private native function _setDate(...args): Number;
        private native function _setHours(...args): Number;
        private native function _setMinutes(...args): Number;
        private native function _setSeconds(...args): Number;
        private native function _setMilliseconds(...args): Number;
        private native function _setUTCFullYear(...args): Number;
        private native function _setUTCMonth(...args): Number;
        private native function _setUTCDate(...args): Number;
        private native function _setUTCHours(...args): Number;
        private native function _setUTCMinutes(...args): Number;
        private native function _setUTCSeconds(...args): Number;
        private native function _setUTCMilliseconds(...args): Number;

        // The field setters hand the native exactly the arguments the caller
        // passed: their count tells it which fields are given.
        QL3 function setFullYear(year: * = undefined, month: * = undefined, day: * = undefined): Number {
            var f: Function = this._setFullYear;
            return Number(f.QL3::apply(this, arguments));
        }
        QL3 function setMonth(month: * = undefined, day: * = undefined): Number {
            var f: Function = this._setMonth;
            return Number(f.QL3::apply(this, arguments));
        }
        QL3 function setDate(day: * = undefined): Number {
            var f: Function = this._setDate;
            return Number(f.QL3::apply(this, arguments));
        }
        QL3 function setHours(hours: * = undefined, minutes: * = undefined, seconds: * = undefined, ms: * = undefined): Number {
            var f: Function = this._setHours;
            return Number(f.QL3::apply(this, arguments));
        }
        QL3 function setMinutes(minutes: * = undefined, seconds: * = undefined, ms: * = undefined): Number {
            var f: Function = this._setMinutes;
            return Number(f.QL3::apply(this, arguments));
        }
        QL3 function setSeconds(seconds: * = undefined, ms: * = undefined): Number {
            var f: Function = this._setSeconds;
            return Number(f.QL3::apply(this, arguments));
        }
        QL3 function setMilliseconds(ms: * = undefined): Number {
            var f: Function = this._setMilliseconds;
            return Number(f.QL3::apply(this, arguments));
        }
        QL3 function setUTCFullYear(year: * = undefined, month: * = undefined, day: * = undefined): Number {
            var f: Function = this._setUTCFullYear;
            return Number(f.QL3::apply(this, arguments));
        }
        QL3 function setUTCMonth(month: * = undefined, day: * = undefined): Number {
            var f: Function = this._setUTCMonth;
            return Number(f.QL3::apply(this, arguments));
        }
        QL3 function setUTCDate(day: * = undefined): Number {
            var f: Function = this._setUTCDate;
            return Number(f.QL3::apply(this, arguments));
        }
        QL3 function setUTCHours(hours: * = undefined, minutes: * = undefined, seconds: * = undefined, ms: * = undefined): Number {
            var f: Function = this._setUTCHours;
            return Number(f.QL3::apply(this, arguments));
        }
        QL3 function setUTCMinutes(minutes: * = undefined, seconds: * = undefined, ms: * = undefined): Number {
            var f: Function = this._setUTCMinutes;
            return Number(f.QL3::apply(this, arguments));
        }
        QL3 function setUTCSeconds(seconds: * = undefined, ms: * = undefined): Number {
            var f: Function = this._setUTCSeconds;
            return Number(f.QL3::apply(this, arguments));
        }
        QL3 function setUTCMilliseconds(ms: * = undefined): Number {
            var f: Function = this._setUTCMilliseconds;
            return Number(f.QL3::apply(this, arguments));
        }

        public function get fullYear(): Number {
            return QL3::getFullYear();
        }
        public function set fullYear(value: Number) {
            QL3::setFullYear(value);
        }
        public function get month(): Number {
            return QL3::getMonth();
        }
        public function set month(value: Number) {
            QL3::setMonth(value);
        }
        public function get date(): Number {
            return QL3::getDate();
        }
        public function set date(value: Number) {
            QL3::setDate(value);
        }
        public function get hours(): Number {
            return QL3::getHours();
        }
        public function set hours(value: Number) {
            QL3::setHours(value);
        }
        public function get minutes(): Number {
            return QL3::getMinutes();
        }
        public function set minutes(value: Number) {
            QL3::setMinutes(value);
        }
        public function get seconds(): Number {
            return QL3::getSeconds();
        }
        public function set seconds(value: Number) {
            QL3::setSeconds(value);
        }
        public function get milliseconds(): Number {
            return QL3::getMilliseconds();
        }
        public function set milliseconds(value: Number) {
            QL3::setMilliseconds(value);
        }
        public function get fullYearUTC(): Number {
            return QL3::getUTCFullYear();
        }
        public function set fullYearUTC(value: Number) {
            QL3::setUTCFullYear(value);
        }
        public function get monthUTC(): Number {
            return QL3::getUTCMonth();
        }
        public function set monthUTC(value: Number) {
            QL3::setUTCMonth(value);
        }
        public function get dateUTC(): Number {
            return QL3::getUTCDate();
        }
        public function set dateUTC(value: Number) {
            QL3::setUTCDate(value);
        }
        public function get hoursUTC(): Number {
            return QL3::getUTCHours();
        }
        public function set hoursUTC(value: Number) {
            QL3::setUTCHours(value);
        }
        public function get minutesUTC(): Number {
            return QL3::getUTCMinutes();
        }
        public function set minutesUTC(value: Number) {
            QL3::setUTCMinutes(value);
        }
        public function get secondsUTC(): Number {
            return QL3::getUTCSeconds();
        }
        public function set secondsUTC(value: Number) {
            QL3::setUTCSeconds(value);
        }
        public function get millisecondsUTC(): Number {
            return QL3::getUTCMilliseconds();
        }
        public function set millisecondsUTC(value: Number) {
            QL3::setUTCMilliseconds(value);
        }
        public function get time(): Number {
            return QL3::getTime();
        }
        public function set time(value: Number) {
            QL3::setTime(value);
        }
        public function get timezoneOffset(): Number {
            return QL3::getTimezoneOffset();
        }
        public function get day(): Number {
            return QL3::getDay();
        }
        public function get dayUTC(): Number {
            return QL3::getUTCDay();
        }

        // The prototype functions: each coerces its receiver to Date first.
        prototype.setTime = function (t: * = undefined): Number {
            var d: Date = this;
            var n: Number = Number(t);
            return d.QL3::setTime(n);
        };
        prototype.valueOf = function (): * {
            var d: Date = this;
            return d.QL3::valueOf();
        };
        prototype.toString = function (): String {
            var d: Date = this;
            return d._toString(0);
        };
        prototype.toDateString = function (): String {
            var d: Date = this;
            return d.QL3::toDateString();
        };
        prototype.toTimeString = function (): String {
            var d: Date = this;
            return d.QL3::toTimeString();
        };
        prototype.toLocaleString = function (): String {
            var d: Date = this;
            return d.QL3::toLocaleString();
        };
        prototype.toLocaleDateString = function (): String {
            var d: Date = this;
            return d.QL3::toLocaleDateString();
        };
        prototype.toLocaleTimeString = function (): String {
            var d: Date = this;
            return d.QL3::toLocaleTimeString();
        };
        prototype.toUTCString = function (): String {
            var d: Date = this;
            return d.QL3::toUTCString();
        };
        prototype.toJSON = function (key: String): * {
            var d: Date = this;
            return d.QL3::toString();
        };
        prototype.getUTCFullYear = function (): Number {
            var d: Date = this;
            return d.QL3::getUTCFullYear();
        };
        prototype.getUTCMonth = function (): Number {
            var d: Date = this;
            return d.QL3::getUTCMonth();
        };
        prototype.getUTCDate = function (): Number {
            var d: Date = this;
            return d.QL3::getUTCDate();
        };
        prototype.getUTCDay = function (): Number {
            var d: Date = this;
            return d.QL3::getUTCDay();
        };
        prototype.getUTCHours = function (): Number {
            var d: Date = this;
            return d.QL3::getUTCHours();
        };
        prototype.getUTCMinutes = function (): Number {
            var d: Date = this;
            return d.QL3::getUTCMinutes();
        };
        prototype.getUTCSeconds = function (): Number {
            var d: Date = this;
            return d.QL3::getUTCSeconds();
        };
        prototype.getUTCMilliseconds = function (): Number {
            var d: Date = this;
            return d.QL3::getUTCMilliseconds();
        };
        prototype.getFullYear = function (): Number {
            var d: Date = this;
            return d.QL3::getFullYear();
        };
        prototype.getMonth = function (): Number {
            var d: Date = this;
            return d.QL3::getMonth();
        };
        prototype.getDate = function (): Number {
            var d: Date = this;
            return d.QL3::getDate();
        };
        prototype.getDay = function (): Number {
            var d: Date = this;
            return d.QL3::getDay();
        };
        prototype.getHours = function (): Number {
            var d: Date = this;
            return d.QL3::getHours();
        };
        prototype.getMinutes = function (): Number {
            var d: Date = this;
            return d.QL3::getMinutes();
        };
        prototype.getSeconds = function (): Number {
            var d: Date = this;
            return d.QL3::getSeconds();
        };
        prototype.getMilliseconds = function (): Number {
            var d: Date = this;
            return d.QL3::getMilliseconds();
        };
        prototype.getTimezoneOffset = function (): Number {
            var d: Date = this;
            return d.QL3::getTimezoneOffset();
        };
        prototype.getTime = function (): Number {
            var d: Date = this;
            return d.QL3::getTime();
        };
        prototype.setFullYear = function (year: * = undefined, month: * = undefined, day: * = undefined): Number {
            var d: Date = this;
            var f: Function = d.QL3::setFullYear;
            return Number(f.QL3::apply(d, arguments));
        };
        prototype.setMonth = function (month: * = undefined, day: * = undefined): Number {
            var d: Date = this;
            var f: Function = d.QL3::setMonth;
            return Number(f.QL3::apply(d, arguments));
        };
        prototype.setDate = function (day: * = undefined): Number {
            var d: Date = this;
            var f: Function = d.QL3::setDate;
            return Number(f.QL3::apply(d, arguments));
        };
        prototype.setHours = function (hours: * = undefined, minutes: * = undefined, seconds: * = undefined, ms: * = undefined): Number {
            var d: Date = this;
            var f: Function = d.QL3::setHours;
            return Number(f.QL3::apply(d, arguments));
        };
        prototype.setMinutes = function (minutes: * = undefined, seconds: * = undefined, ms: * = undefined): Number {
            var d: Date = this;
            var f: Function = d.QL3::setMinutes;
            return Number(f.QL3::apply(d, arguments));
        };
        prototype.setSeconds = function (seconds: * = undefined, ms: * = undefined): Number {
            var d: Date = this;
            var f: Function = d.QL3::setSeconds;
            return Number(f.QL3::apply(d, arguments));
        };
        prototype.setMilliseconds = function (ms: * = undefined): Number {
            var d: Date = this;
            var f: Function = d.QL3::setMilliseconds;
            return Number(f.QL3::apply(d, arguments));
        };
        prototype.setUTCFullYear = function (year: * = undefined, month: * = undefined, day: * = undefined): Number {
            var d: Date = this;
            var f: Function = d.QL3::setUTCFullYear;
            return Number(f.QL3::apply(d, arguments));
        };
        prototype.setUTCMonth = function (month: * = undefined, day: * = undefined): Number {
            var d: Date = this;
            var f: Function = d.QL3::setUTCMonth;
            return Number(f.QL3::apply(d, arguments));
        };
        prototype.setUTCDate = function (day: * = undefined): Number {
            var d: Date = this;
            var f: Function = d.QL3::setUTCDate;
            return Number(f.QL3::apply(d, arguments));
        };
        prototype.setUTCHours = function (hours: * = undefined, minutes: * = undefined, seconds: * = undefined, ms: * = undefined): Number {
            var d: Date = this;
            var f: Function = d.QL3::setUTCHours;
            return Number(f.QL3::apply(d, arguments));
        };
        prototype.setUTCMinutes = function (minutes: * = undefined, seconds: * = undefined, ms: * = undefined): Number {
            var d: Date = this;
            var f: Function = d.QL3::setUTCMinutes;
            return Number(f.QL3::apply(d, arguments));
        };
        prototype.setUTCSeconds = function (seconds: * = undefined, ms: * = undefined): Number {
            var d: Date = this;
            var f: Function = d.QL3::setUTCSeconds;
            return Number(f.QL3::apply(d, arguments));
        };
        prototype.setUTCMilliseconds = function (ms: * = undefined): Number {
            var d: Date = this;
            var f: Function = d.QL3::setUTCMilliseconds;
            return Number(f.QL3::apply(d, arguments));
        };
        _dontEnumPrototype(prototype);
    }
}
