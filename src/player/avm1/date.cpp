// Date: milliseconds since 1970 UTC, shown in the host's local time zone.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "avm1/builtins.h"
#include "avm1/convert.h"

namespace avm1 {

namespace {

// Implements the script Date class on one stored number, the UTC time in milliseconds, where NaN
// marks an invalid date. Readers shift that number by the host's offset for local fields and split
// it with civilFromTime. Writers gather seven fields, rebuild the number through makeTime, undo
// the offset and pass it through timeClip. The field getters share one native function and the
// field setters another, told apart by the tag installDate binds to each name. All calendar
// arithmetic is done in doubles, so out-of-range fields carry over instead of overflowing.
const double kMsPerDay = 86400000.0;

// Counts days from 1970-01-01, working in 400-year eras of 146097 days with years that start in
// March, so a leap day falls at the end of a year. For 1970, month 0, day 1: yy is 1969, era 4,
// yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 gives 0. The day is simply added,
// so 0 or 32 runs into the neighbouring month.
double daysFromCivil(double y, double m, double d) {
    // m is 0-based and may be out of range; fold it into the year first.
    y += std::floor(m / 12);
    m = std::fmod(m, 12);
    // fmod keeps the sign of its input: month -1 of 2000 has already moved the year to 1999 and
    // becomes month 11 here.
    if (m < 0) m += 12;
    double yy = m < 2 ? y - 1 : y;
    double era = std::floor(yy / 400);
    double yoe = yy - era * 400;
    double mp = std::fmod(m + 10, 12);  // months counted from March
    double doy = std::floor((153 * mp + 2) / 5) + d - 1;
    double doe = yoe * 365 + std::floor(yoe / 4) - std::floor(yoe / 100) + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    double year, month, day, hours, minutes, seconds, ms, weekday;
};

// Inverse of daysFromCivil plus the time of day. It knows no zones, so callers wanting local
// fields add the offset to t first. An infinite or NaN t yields NaN fields.
Civil civilFromTime(double t) {
    Civil c{};
    // Rounding down, not toward zero, keeps the time of day non-negative before 1970: t = -1 gives
    // day -1 and 86399999 ms.
    double days = std::floor(t / kMsPerDay);
    double msInDay = t - days * kMsPerDay;
    double z = days + 719468;
    double era = std::floor(z / 146097);
    double doe = z - era * 146097;
    // The corrections take out leap days before dividing by 365. On an era's last day, 146096,
    // this is (146096 - 100 + 4 - 1) / 365, which floors to 399; without them it would reach 400.
    double yoe = std::floor((doe - std::floor(doe / 1460) + std::floor(doe / 36524) - std::floor(doe / 146096)) / 365);
    double doy = doe - (365 * yoe + std::floor(yoe / 4) - std::floor(yoe / 100));
    double mp = std::floor((5 * doy + 2) / 153);
    c.day = doy - std::floor((153 * mp + 2) / 5) + 1;
    c.month = mp < 10 ? mp + 2 : mp - 10;
    // January and February close the March-based year, so they belong to the next calendar year.
    c.year = yoe + era * 400 + (c.month < 2 ? 1 : 0);
    c.hours = std::floor(msInDay / 3600000);
    c.minutes = std::floor(std::fmod(msInDay, 3600000) / 60000);
    c.seconds = std::floor(std::fmod(msInDay, 60000) / 1000);
    c.ms = std::floor(std::fmod(msInDay, 1000));
    // Day 0 was a Thursday, index 4 counting from Sunday. Earlier days can leave a negative
    // remainder: day -5 gives -1, corrected to 6, Saturday.
    c.weekday = std::fmod(days + 4, 7);
    if (c.weekday < 0) c.weekday += 7;
    return c;
}

// Each part is truncated separately and then summed, so excess carries: hour 25 lands at 01:00 on
// the next day. One NaN or infinite part makes the whole time NaN.
double makeTime(double y, double mo, double d, double h, double mi, double s, double ms) {
    for (double v : {y, mo, d, h, mi, s, ms})
        if (!std::isfinite(v)) return NAN;
    return daysFromCivil(std::trunc(y), std::trunc(mo), std::trunc(d)) * kMsPerDay + std::trunc(h) * 3600000 +
           std::trunc(mi) * 60000 + std::trunc(s) * 1000 + std::trunc(ms);
}

// Limits a time to 100 million days either side of 1970, bounds included, and drops fractions
// toward zero. Anything beyond becomes NaN, an invalid date.
double timeClip(double t) {
    if (!std::isfinite(t) || std::fabs(t) > 8.64e15) return NAN;
    return std::trunc(t);
}

// The host's zone rules only ever see times in the calendar's range (about +-275000 years):
// scripts may keep any number in a Date.
double hostTime(double utc) { return std::max(-8.64e15, std::min(8.64e15, utc)); }

// The offset is positive where local time is ahead of UTC: add it to get local time, subtract it
// to get UTC. A non-finite time gives 0, so it passes through the caller's sum unchanged and the
// host isn't asked.
double localOffsetMs(Vm& vm, double utc) {
    if (!std::isfinite(utc)) return 0;
    return vm.host().localOffsetMinutes(hostTime(utc)) * 60000.0;
}

// The kind check must come before the cast, since scripts can call these methods on other objects.
// Callers treat null as "not a date", and the methods then return undefined.
DateObject* selfDate(const Value& self) {
    Object* o = self.objectOrNull();
    return o && o->kind() == ObjKind::Date ? static_cast<DateObject*>(o) : nullptr;
}

Value dateCall(Vm& vm, Value, Args, Object*);

Value dateConstruct(Vm& vm, Value self, Args a, Object* callee) {
    DateObject* d = selfDate(self);
    // A plain object (super() in a subclass) becomes a date in place.
    if (!d && (d = takesNativeKind(vm, self.objectOrNull()))) d->becomeDate(NAN);
    // Without a Date object to fill in (new Date makes one, super() passes it), Date was
    // called as a function: that gives the current time as a string.
    if (!d) return dateCall(vm, self, a, callee);
    if (a.size() == 0) {
        d->time = std::floor(vm.host().epochMs());
    } else if (a.size() == 1) {
        d->time = vm.toNumber(a[0]);  // kept as given: fractions and huge values too
    } else {
        // Omitted parts default to the first day of the month at midnight; the day starts at 1
        // because day 0 would mean the last day of the previous month.
        double f[7] = {0, 0, 1, 0, 0, 0, 0};
        for (std::size_t i = 0; i < 7 && i < a.size(); ++i) f[i] = vm.toNumber(a[i]);
        // 99 becomes 1999 and -1 becomes 1899, while 100 stays the year 100. setYear differs: it
        // shifts only 0 to 99.
        if (f[0] < 100) f[0] += 1900;  // negative years too
        double local = makeTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
        d->time = timeClip(local - localOffsetMs(vm, local));
    }
    return Value(d);
}

Value dateCall(Vm& vm, Value, Args, Object*) {
    // Date() called as a function gives the current time as a string.
    auto* d = vm.make<DateObject>(vm.protos.date, ObjKind::Date);
    d->time = std::floor(vm.host().epochMs());
    return Value(vm.toString(Value(d)));
}

// These values travel in the low byte of a function's nativeTag, with 0x100 marking the UTC
// variant, so they must stay below 0x100. Year counts from 1900; FullYearField is the plain year.
enum Field { Year, Month, Day, Hours, Minutes, Seconds, Ms, Weekday, FullYearField };

Value dateGet(Vm& vm, Value self, Args, Object* callee) {
    DateObject* d = selfDate(self);
    if (!d) return Value();
    int tag = static_cast<FunctionObject*>(callee)->nativeTag;
    bool utc = tag & 0x100;
    int field = tag & 0xFF;
    if (std::isnan(d->time)) return Value(NAN);
    // Must be handled before civilFromTime, which would turn infinity into NaN fields. Such a time
    // comes from the one-argument constructor, which doesn't clip.
    if (std::isinf(d->time)) {
        // The reference player takes an infinite time as the 32-bit integer -2^31 in its
        // calendar arithmetic, and its negative-remainder fix adds each unit's size.
        const double m = -2147483648.0;
        switch (field) {
            case Year: return Value(m + 1970 - 1900);
            case FullYearField: return Value(m + 1970);
            case Month: return Value(0);
            case Day: return Value(m + 1);
            case Hours: return Value(m + 24);
            case Minutes: case Seconds: return Value(m + 60);
            case Ms: return Value(m + 1000);
            case Weekday: return Value(m + 7);
        }
        return Value(NAN);
    }
    // Local fields are read by shifting the time and splitting it as if it were UTC: time 0 with
    // an offset of 120 minutes reads as 02:00.
    double t = utc ? d->time : d->time + localOffsetMs(vm, d->time);
    Civil c = civilFromTime(t);
    switch (field) {
        case Year: return Value(c.year - 1900);
        case FullYearField: return Value(c.year);
        case Month: return Value(c.month);
        case Day: return Value(c.day);
        case Hours: return Value(c.hours);
        case Minutes: return Value(c.minutes);
        case Seconds: return Value(c.seconds);
        case Ms: return Value(c.ms);
        case Weekday: return Value(c.weekday);
    }
    return Value();
}

// Splits the current time into fields, overwrites a run of them starting at the named one, and
// rebuilds the time. Fields not given keep their values, so setMonth(1) on 31 January 2023 asks
// for 31 February and lands on 3 March.
Value dateSet(Vm& vm, Value self, Args a, Object* callee) {
    DateObject* d = selfDate(self);
    if (!d) return Value();
    int tag = static_cast<FunctionObject*>(callee)->nativeTag;
    bool utc = tag & 0x100;
    int field = tag & 0xFF;
    // An invalid date is edited as if it held time 0, so a setter can make it valid again. An
    // infinite time isn't replaced: its NaN fields make the result NaN.
    double base = std::isnan(d->time) ? 0 : d->time;
    double t = utc ? base : base + localOffsetMs(vm, base);
    Civil c = civilFromTime(t);
    double f[7] = {c.year, c.month, c.day, c.hours, c.minutes, c.seconds, c.ms};
    int first;
    switch (field) {
        case FullYearField: first = 0; break;
        case Year: first = 0; break;
        case Month: first = 1; break;
        case Day: first = 2; break;
        case Hours: first = 3; break;
        case Minutes: first = 4; break;
        case Seconds: first = 5; break;
        default: first = 6; break;
    }
    // Setters also accept the smaller units after their own: setHours takes 4 values (7 - 3),
    // setMinutes 3. The year, month and day setters stop at the day, so surplus arguments never
    // spill into the hours.
    int maxArgs = field == Day ? 1 : (field == FullYearField || field == Year ? 3 : 7 - first);
    if (field == Month) maxArgs = 2;
    for (int i = 0; i < maxArgs && static_cast<std::size_t>(i) < a.size(); ++i) f[first + i] = vm.toNumber(a[i]);
    // Without arguments the NaN passes through makeTime and timeClip, leaving the date invalid.
    if (a.size() == 0) f[first] = NAN;
    if (field == Year && f[0] >= 0 && f[0] <= 99) f[0] += 1900;
    double nt = makeTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
    // The fields were read in local time, so the offset comes off again to store UTC.
    if (!utc) nt -= localOffsetMs(vm, nt);
    d->time = timeClip(nt);
    return Value(d->time);
}

// Returns the stored number untouched, so fractions and infinities kept by the constructor show
// here. It also serves as valueOf.
Value dateGetTime(Vm&, Value self, Args, Object*) {
    DateObject* d = selfDate(self);
    return d ? Value(d->time) : Value();
}

Value dateSetTime(Vm& vm, Value self, Args a, Object*) {
    DateObject* d = selfDate(self);
    if (!d) return Value();
    // Unlike the one-argument constructor, this clips: 1.5 is stored as 1, and a missing argument
    // makes the date invalid.
    d->time = timeClip(a.has(0) ? vm.toNumber(a[0]) : NAN);
    return Value(d->time);
}

Value dateTimezoneOffset(Vm& vm, Value self, Args, Object*) {
    DateObject* d = selfDate(self);
    if (!d) return Value();
    if (!std::isfinite(d->time)) return Value(NAN);
    // The sign is the reverse of the host's: a zone 60 minutes ahead of UTC reports -60.
    return Value(-vm.host().localOffsetMinutes(hostTime(d->time)) * 1.0);
}

Value dateToString(Vm& vm, Value self, Args, Object*) {
    DateObject* d = selfDate(self);
    if (!d) return Value();
    if (!std::isfinite(d->time)) return Value("Invalid Date");
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int off = vm.host().localOffsetMinutes(hostTime(d->time));
    Civil c = civilFromTime(d->time + off * 60000.0);
    // Far outside the calendar the arithmetic loses precision: never index past the names.
    if (!(c.weekday >= 0 && c.weekday < 7 && c.month >= 0 && c.month < 12 && std::fabs(c.year) < 1e15 &&
          c.day >= 0 && c.day < 100 && c.hours >= 0 && c.hours < 100))
        return Value("Invalid Date");
    char buf[96];
    // The sign is printed separately, so hours and minutes are split from the absolute value: -210
    // gives "GMT-0330".
    int ao = off < 0 ? -off : off;
    // The year is printed as a double because it may exceed int's range. Time 0 at offset 0 reads
    // "Thu Jan 1 00:00:00 GMT+0000 1970".
    std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d GMT%c%02d%02d %.0f", days[static_cast<int>(c.weekday)],
                  months[static_cast<int>(c.month)], static_cast<int>(c.day), static_cast<int>(c.hours),
                  static_cast<int>(c.minutes), static_cast<int>(c.seconds), off < 0 ? '-' : '+', ao / 60, ao % 60,
                  c.year);
    return Value(buf);
}

// Takes the constructor's field list but applies no offset and returns a number instead of a date.
// Year and month are required; UTC(70, 0) becomes 1 January 1970 and gives 0.
Value dateUTC(Vm& vm, Value, Args a, Object*) {
    double f[7] = {0, 0, 1, 0, 0, 0, 0};
    if (a.size() < 2) return Value(NAN);
    for (std::size_t i = 0; i < 7 && i < a.size(); ++i) f[i] = vm.toNumber(a[i]);
    if (f[0] < 100) f[0] += 1900;
    return Value(timeClip(makeTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6])));
}

}  // namespace

void installDate(Vm& vm) {
    Object* dp = vm.newObject();
    vm.protos.date = dp;
    FunctionObject* dc = makeClass(vm, vm.global(), "Date", dateCall, nullptr, dp);
    // new Date(...) runs dateConstruct on the created DateObject.
    dc->native = dateConstruct;
    // With no separate construct function, dateConstruct serves both new Date and a plain Date()
    // call, and tells them apart by whether it has an object to fill.
    dc->nativeConstruct = nullptr;
    dc->nativeTag = 0;
    struct G { const char* n; int tag; };
    const G getters[] = {{"getFullYear", FullYearField}, {"getYear", Year}, {"getMonth", Month},
                         {"getDate", Day}, {"getDay", Weekday}, {"getHours", Hours}, {"getMinutes", Minutes},
                         {"getSeconds", Seconds}, {"getMilliseconds", Ms},
                         {"getUTCFullYear", FullYearField | 0x100}, {"getUTCYear", Year | 0x100},
                         {"getUTCMonth", Month | 0x100}, {"getUTCDate", Day | 0x100}, {"getUTCDay", Weekday | 0x100},
                         {"getUTCHours", Hours | 0x100}, {"getUTCMinutes", Minutes | 0x100},
                         {"getUTCSeconds", Seconds | 0x100}, {"getUTCMilliseconds", Ms | 0x100}};
    // The tag is the only difference between these functions; dateGet reads it back from its
    // callee.
    for (auto& g : getters) vm.define(dp, g.n, Value(vm.newNative(dateGet, 0, nullptr, g.tag)), DontEnum);
    const G setters[] = {{"setFullYear", FullYearField}, {"setYear", Year}, {"setMonth", Month},
                         {"setDate", Day}, {"setHours", Hours}, {"setMinutes", Minutes},
                         {"setSeconds", Seconds}, {"setMilliseconds", Ms},
                         {"setUTCFullYear", FullYearField | 0x100}, {"setUTCMonth", Month | 0x100},
                         {"setUTCDate", Day | 0x100}, {"setUTCHours", Hours | 0x100},
                         {"setUTCMinutes", Minutes | 0x100}, {"setUTCSeconds", Seconds | 0x100},
                         {"setUTCMilliseconds", Ms | 0x100}};
    for (auto& s : setters) vm.define(dp, s.n, Value(vm.newNative(dateSet, 0, nullptr, s.tag)), DontEnum);
    vm.defineNative(dp, "getTime", dateGetTime);
    vm.defineNative(dp, "valueOf", dateGetTime);
    vm.defineNative(dp, "setTime", dateSetTime);
    vm.defineNative(dp, "getTimezoneOffset", dateTimezoneOffset);
    vm.defineNative(dp, "toString", dateToString);
    vm.defineNative(dc, "UTC", dateUTC);
}

}  // namespace avm1
