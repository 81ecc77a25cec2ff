// Local time in a zone whose daylight saving moves the clock by half an
// hour (Lord Howe Island: UTC+10:30, +11 in its summer): the local fields
// and the zone offset of a winter and a summer instant, a local time built
// from fields on each side, and one inside the half hour the switch skips,
// moved on by the shift.
function show(what: String, d: Date): void {
    print(what, d.fullYear + "-" + (d.month + 1) + "-" + d.date, d.hours + ":" + d.minutes, d.timezoneOffset,
          d.toUTCString());
}
show("winter", new Date(Date.UTC(2024, 6, 15, 0, 0)));
show("summer", new Date(Date.UTC(2024, 0, 15, 0, 0)));
show("local winter", new Date(2024, 6, 15, 10, 30));
show("local summer", new Date(2024, 0, 15, 11, 0));
// Daylight saving starts on 6 October 2024 at 2:00, which becomes 2:30.
show("before the switch", new Date(2024, 9, 6, 1, 45));
show("in the skipped half hour", new Date(2024, 9, 6, 2, 15));
show("after the switch", new Date(2024, 9, 6, 2, 45));
