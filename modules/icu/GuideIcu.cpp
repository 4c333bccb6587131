// The ICU module (libguideapp_icu.so): everything the program asks of ICU,
// behind the plain table of platform/foundation/IcuModule.h. Opened at the
// first call that needs it, so a run that never does maps none of ICU.

#include "platform/foundation/IcuModule.h"

#include <memory>
#include <string>

#include <unicode/alphaindex.h>
#include <unicode/brkiter.h>
#include <unicode/calendar.h>
#include <unicode/coll.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace {

// A null pointer or a length of zero or less gives an empty string, so callers may pass both on
// unchecked. The text is copied, so the result does not depend on the caller's buffer.
icu::UnicodeString u16(const char16_t* text, int32_t length) {
    if (!text || length <= 0) return icu::UnicodeString();
    return icu::UnicodeString(text, length);
}

// The sink sees the string's own buffer, valid only during the call, so it must copy what it
// keeps. The length counts UTF-16 units, and nothing here adds a terminator.
void give(const icu::UnicodeString& s, GuideIcuSink16 sink, void* context) {
    sink(context, s.getBuffer(), s.length());
}

// The length handed on counts UTF-8 bytes: a lone "é" is one unit in s but reaches the sink as 2
// bytes.
void give8(const icu::UnicodeString& s, GuideIcuSink8 sink, void* context) {
    std::string out;
    s.toUTF8String(out);
    sink(context, out.data(), int32_t(out.size()));
}

void setOk(bool* ok, bool value) {
    if (ok) *ok = value;
}

// UCAL_FIELD_COUNT is no real field; it marks a number the table does not define. knownField tests
// for it, so that it never reaches a calendar call.
UCalendarDateFields field(int f) {
    switch (f) {
        case kGuideIcuExtendedYear: return UCAL_EXTENDED_YEAR;
        case kGuideIcuMonth: return UCAL_MONTH;
        case kGuideIcuDate: return UCAL_DATE;
        case kGuideIcuHourOfDay: return UCAL_HOUR_OF_DAY;
        case kGuideIcuMinute: return UCAL_MINUTE;
        case kGuideIcuSecond: return UCAL_SECOND;
        case kGuideIcuDayOfWeek: return UCAL_DAY_OF_WEEK;
        case kGuideIcuWeekOfYear: return UCAL_WEEK_OF_YEAR;
        case kGuideIcuDayOfWeekInMonth: return UCAL_DAY_OF_WEEK_IN_MONTH;
        default: return UCAL_FIELD_COUNT;
    }
}

bool knownField(int f) { return field(f) != UCAL_FIELD_COUNT; }

// ---- zones

void* zoneCreate(const char16_t* id, int32_t length) {
    // A null id or a negative length asks for the host's zone. A length of 0 with a non-null id
    // does not: it goes on as an empty id.
    if (!id || length < 0) return icu::TimeZone::detectHostTimeZone();
    // An id ICU does not know still yields a zone object, the unknown zone, rather than null.
    // zoneIsUnknown is how a caller finds out.
    return icu::TimeZone::createTimeZone(u16(id, length));
}

void zoneFree(void* zone) { delete static_cast<icu::TimeZone*>(zone); }

bool zoneIsUnknown(const void* zone) {
    return !zone || *static_cast<const icu::TimeZone*>(zone) == icu::TimeZone::getUnknown();
}

void zoneId(const void* zone, GuideIcuSink16 sink, void* context) {
    icu::UnicodeString id;
    // With a null zone the id stays empty and the sink is still called.
    if (zone) static_cast<const icu::TimeZone*>(zone)->getID(id);
    give(id, sink, context);
}

int32_t zoneOffset(const void* zone, double when, bool* ok) {
    // An offset of 0 is a real answer too, so only ok tells it from a failure. It starts false to
    // cover the early returns.
    setOk(ok, false);
    if (!zone) return 0;
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The false argument says that when is UTC, not local wall time. Both parts come back in
    // milliseconds: Berlin in summer gives 3600000 + 3600000 = 7200000.
    static_cast<const icu::TimeZone*>(zone)->getOffset(when, false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    setOk(ok, true);
    return raw + dst;
}

// ---- calendars

icu::Calendar* cal(void* c) { return static_cast<icu::Calendar*>(c); }

// The calendar takes its own copy of the zone, so the caller may free the zone afterwards. The
// result belongs to the caller until calendarFree.
void* calendarCreate(const void* zone, const char* localeId) {
    if (!zone) return nullptr;
    const icu::TimeZone& z = *static_cast<const icu::TimeZone*>(zone);
    const icu::Locale locale = icu::Locale::createFromName(localeId);
    UErrorCode status = U_ZERO_ERROR;
    // Naming the Gregorian class keeps the year numbering the same for every locale;
    // Calendar::createInstance would pick a Buddhist calendar for th_TH.
    auto c = std::make_unique<icu::GregorianCalendar>(z, locale, status);
    if (U_FAILURE(status)) {
        // ICU calls do nothing when handed a failed status, so it must be reset before the attempt
        // without a locale.
        status = U_ZERO_ERROR;
        c = std::make_unique<icu::GregorianCalendar>(z, status);
        if (U_FAILURE(status)) return nullptr;
    }
    // Lenient calendars carry out-of-range values over: month 12, counted from 0, becomes January
    // of the next year.
    c->setLenient(true);
    return c.release();
}

void calendarFree(void* c) { delete cal(c); }

bool calendarSetTime(void* c, double when) {
    UErrorCode status = U_ZERO_ERROR;
    cal(c)->setTime(when, status);
    return U_SUCCESS(status);
}

double calendarTime(void* c, bool* ok) {
    UErrorCode status = U_ZERO_ERROR;
    // Fields changed by calendarSet are resolved into a time here, which is why a plain read can
    // fail.
    const UDate u = cal(c)->getTime(status);
    setOk(ok, U_SUCCESS(status));
    return U_FAILURE(status) ? 0 : u;
}

int32_t calendarGet(void* c, int f, bool* ok) {
    setOk(ok, false);
    if (!knownField(f)) return 0;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t v = cal(c)->get(field(f), status);
    setOk(ok, U_SUCCESS(status));
    return U_FAILURE(status) ? 0 : v;
}

// Unset fields fall back to the epoch's, 1 January 1970 at 00:00 in the calendar's zone, so
// nothing of the earlier time mixes with later calendarSet calls.
void calendarClear(void* c) { cal(c)->clear(); }

void calendarSet(void* c, int f, int32_t value) {
    // ICU only notes the value and resolves the date at the next read. From 31 January, setting
    // the month to 1 and then the date to 10 gives 10 February, with no overflow in between.
    // Unknown fields are ignored silently.
    if (knownField(f)) cal(c)->set(field(f), value);
}

bool calendarAdd(void* c, int f, int32_t amount) {
    if (!knownField(f)) return false;
    UErrorCode status = U_ZERO_ERROR;
    // A day that the target month lacks is pinned to its last one: 31 January plus one month is 28
    // or 29 February.
    cal(c)->add(field(f), amount, status);
    return U_SUCCESS(status);
}

int32_t calendarFieldDifference(void* c, double when, int f, bool* ok) {
    setOk(ok, false);
    if (!knownField(f)) return 0;
    UErrorCode status = U_ZERO_ERROR;
    // This moves the calendar towards when by the amount returned, so calls from larger to smaller
    // fields split a span: 1 January to 15 March gives 2 months, then 14 days. The result is
    // negative when the target is earlier.
    const int32_t n = cal(c)->fieldDifference(when, field(f), status);
    setOk(ok, U_SUCCESS(status));
    return U_FAILURE(status) ? 0 : n;
}

// Days follow ICU's numbering, 1 for Sunday and 2 for Monday, which leaves 0 free to mean failure.
int32_t firstDayOfWeek(const char* localeId) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> c(icu::Calendar::createInstance(icu::Locale::createFromName(localeId), status));
    if (U_FAILURE(status) || !c) return 0;
    const int32_t f = static_cast<int32_t>(c->getFirstDayOfWeek(status));
    return U_FAILURE(status) ? 0 : f;
}

// ---- date patterns

void* formatCreate(const char16_t* pattern, int32_t length, const char* localeId, const void* calendar,
                   const char16_t* zone, int32_t zoneLength) {
    if (!calendar) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    auto fmt = std::make_unique<icu::SimpleDateFormat>(u16(pattern, length), icu::Locale::createFromName(localeId),
                                                       status);
    if (U_FAILURE(status)) return nullptr;
    // The format works on a clone, so the zone and strictness set below leave the caller's
    // calendar as it was.
    icu::Calendar* c = static_cast<const icu::Calendar*>(calendar)->clone();
    if (!c) return nullptr;
    // A null zone or a negative length keeps the calendar's own zone; unlike in zoneCreate, it
    // does not mean the host's.
    if (zone && zoneLength >= 0) c->adoptTimeZone(icu::TimeZone::createTimeZone(u16(zone, zoneLength)));
    // From here fmt owns c and frees it.
    fmt->adoptCalendar(c);
    // Strictness is stored in the calendar the format holds, so this has to follow adoptCalendar;
    // set earlier, it would be lost with the replaced calendar.
    fmt->setLenient(false);
    return fmt.release();
}

icu::SimpleDateFormat* fmt(void* f) { return static_cast<icu::SimpleDateFormat*>(f); }

void formatFree(void* f) { delete fmt(f); }

// Unknown pattern letters only show up as an error status when formatting.
bool formatDate(void* f, double when, GuideIcuSink16 sink, void* context) {
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    fmt(f)->format(when, out, nullptr, status);
    if (U_FAILURE(status)) return false;
    give(out, sink, context);
    return true;
}

bool parseDate(void* f, const char16_t* text, int32_t length, int32_t year, int32_t month0, int32_t day,
               double* when) {
    const icu::UnicodeString input = u16(text, length);
    // Parsing writes into a clone, which keeps the format's zone and strictness while leaving the
    // format's own calendar untouched.
    std::unique_ptr<icu::Calendar> c(fmt(f)->getCalendar()->clone());
    if (!c) return false;
    c->clear();
    // The given day fills in whatever the pattern lacks: with "HH:mm", the text "09:30" and 2024,
    // 0, 15, the result is 09:30 on 15 January 2024.
    c->set(year, month0, day, 0, 0, 0);
    icu::ParsePosition pos(0);
    fmt(f)->parse(input, *c, pos);
    // The whole text must be used up. For "09:30x" under "HH:mm" parsing stops at index 5 of 6, so
    // it is refused. The error index is -1 while there is no error.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length()) return false;
    UErrorCode status = U_ZERO_ERROR;
    // The parsed fields are checked together only when the time is computed, so this is where a
    // strict calendar rejects 30 February.
    const UDate u = c->getTime(status);
    if (U_FAILURE(status)) return false;
    *when = u;
    return true;
}

// ---- regular expressions

struct Matcher {
    // Declared before m, so it is destroyed after it; it must not change or move while m exists.
    icu::UnicodeString input;  // the matcher reads it in place
    std::unique_ptr<icu::RegexMatcher> m;
};

void* regexCompile(const char16_t* pattern, int32_t length, bool caseInsensitive) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError perr;
    std::unique_ptr<icu::RegexPattern> p(
        icu::RegexPattern::compile(u16(pattern, length), caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, perr, status));
    if (U_FAILURE(status)) return nullptr;
    return p.release();
}

void regexFree(void* p) { delete static_cast<icu::RegexPattern*>(p); }

// The matcher refers to the compiled pattern without owning it, so regexFree may be called on the
// pattern only after matcherFree.
void* matcherCreate(const void* pattern, const char16_t* input, int32_t length) {
    if (!pattern) return nullptr;
    auto m = std::make_unique<Matcher>();
    m->input = u16(input, length);
    UErrorCode status = U_ZERO_ERROR;
    // The matcher is bound to the copy inside the heap-allocated Matcher, whose address stays
    // fixed, not to the caller's text.
    m->m.reset(static_cast<const icu::RegexPattern*>(pattern)->matcher(m->input, status));
    if (U_FAILURE(status) || !m->m) return nullptr;
    return m.release();
}

Matcher* mat(void* m) { return static_cast<Matcher*>(m); }

void matcherFree(void* m) { delete mat(m); }

bool matcherMatches(void* m) {
    UErrorCode status = U_ZERO_ERROR;
    // The whole input has to match: "a+" accepts "aa" but not "aab".
    const bool ok = mat(m)->m->matches(status);
    return U_SUCCESS(status) && ok;
}

bool matcherFind(void* m, int32_t* start, int32_t* end) {
    // Each call carries on after the previous match, so repeated calls walk through the input.
    // Offsets count UTF-16 units and the end is exclusive: "b+" in "abbc" gives 1 and 3.
    if (!mat(m)->m->find()) return false;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t s = mat(m)->m->start(status), e = mat(m)->m->end(status);
    if (U_FAILURE(status)) return false;
    *start = s;
    *end = e;
    return true;
}

// Group 0, the whole match, is not counted: "(a)(b)" gives 2.
int32_t matcherGroupCount(void* m) { return mat(m)->m->groupCount(); }

bool matcherGroup(void* m, int32_t group, GuideIcuSink16 sink, void* context) {
    UErrorCode status = U_ZERO_ERROR;
    // This needs a successful matcherMatches or matcherFind first; without one ICU reports an
    // error and the sink is not called.
    const icu::UnicodeString part = mat(m)->m->group(group, status);
    if (U_FAILURE(status)) return false;
    give(part, sink, context);
    return true;
}

bool matcherReplaceAll(void* m, const char16_t* replacement, int32_t length, GuideIcuSink16 sink, void* context) {
    UErrorCode status = U_ZERO_ERROR;
    // In the replacement, "$1" inserts a group and a backslash escapes the next character. The
    // matcher is reset first, so a matcherFind walk in progress loses its place.
    const icu::UnicodeString out = mat(m)->m->replaceAll(u16(replacement, length), status);
    if (U_FAILURE(status)) return false;
    give(out, sink, context);
    return true;
}

// ---- alphabetic index, collation, transliteration

std::unique_ptr<icu::AlphabeticIndex> makeIndex(const char* localeId) {
    UErrorCode status = U_ZERO_ERROR;
    auto index = std::make_unique<icu::AlphabeticIndex>(icu::Locale(localeId), status);
    if (U_FAILURE(status)) return nullptr;
    // Latin letters always have their sections, as the phone's index does.
    index->addLabels(icu::Locale::getEnglish(), status);
    if (U_FAILURE(status)) return nullptr;
    return index;
}

bool indexLabels(const char* localeId, GuideIcuSink8 sink, void* context) {
    auto index = makeIndex(localeId);
    if (!index) return false;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t buckets = index->getBucketCount(status);
    index->resetBucketIterator(status);
    for (int32_t i = 0; i < buckets && index->nextBucket(status); ++i) {
        // The index also has underflow, inflow and overflow buckets for text outside its labels;
        // these are not letter sections.
        if (index->getBucketLabelType() != U_ALPHAINDEX_NORMAL) continue;
        give8(index->getBucketLabel(), sink, context);
    }
    return true;
}

bool indexBucketLabel(const char* localeId, const char* text, int32_t length, GuideIcuSink8 sink, void* context) {
    auto index = makeIndex(localeId);
    if (!index) return false;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t bucket =
        index->getBucketIndex(icu::UnicodeString::fromUTF8(icu::StringPiece(text, length > 0 ? length : 0)), status);
    if (U_FAILURE(status)) return false;
    index->resetBucketIterator(status);
    // Buckets are reached through the iterator, so i counts along until it meets the index found
    // above.
    for (int32_t i = 0; index->nextBucket(status); ++i) {
        if (i != bucket) continue;
        // Text that sorts outside the labelled sections has no letter to report, so the caller
        // gets false.
        if (index->getBucketLabelType() != U_ALPHAINDEX_NORMAL) return false;
        give8(index->getBucketLabel(), sink, context);
        return true;
    }
    return false;
}

int32_t collatorCompare(const char* localeId, const char* a, int32_t aLength, const char* b, int32_t bLength,
                        bool* ok) {
    setOk(ok, false);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> coll(icu::Collator::createInstance(icu::Locale(localeId), status));
    if (U_FAILURE(status) || !coll) return 0;
    setOk(ok, true);
    // The result is -1, 0 or 1 by the locale's sorting rules, not by byte order.
    return coll->compare(icu::UnicodeString::fromUTF8(icu::StringPiece(a, aLength > 0 ? aLength : 0)),
                         icu::UnicodeString::fromUTF8(icu::StringPiece(b, bLength > 0 ? bLength : 0)), status);
}

bool transliterate(const char* transformId, const char* text, int32_t length, GuideIcuSink8 sink, void* context) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance(transformId, UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !t) return false;
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text, length > 0 ? length : 0));
    // The string is rewritten in place and may change length, so give8 measures it afterwards.
    t->transliterate(s);
    give8(s, sink, context);
    return true;
}

// ---- word boundaries

bool wordAround(const char* localeId, const char16_t* text, int32_t length, int32_t at, int32_t* start,
                int32_t* end) {
    // The position counts UTF-16 units and must lie on one, so at == length is refused.
    if (!text || length <= 0 || at < 0 || at >= length || !start || !end) return false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(icu::Locale::createFromName(localeId), status));
    if (U_FAILURE(status) || !words) return false;
    const icu::UnicodeString s(text, length);  // the iterator reads it in place: kept until the end
    words->setText(s);
    // The search is for the first boundary after at, then the one before that. In "hi you" with at
    // = 4 this gives 6, then 3, the range of "you". Spaces form segments too: at = 2 gives 2 to 3.
    int32_t e = words->following(at);
    if (e == icu::BreakIterator::DONE) e = length;
    int32_t b = words->preceding(e);
    if (b == icu::BreakIterator::DONE) b = 0;
    *start = b;
    *end = e;
    return b <= at && at < e;
}

// Entries are matched to GuideIcuTable by position. Functions with the same signature, such as
// zoneFree and calendarFree, could be swapped without a compile error, so the order must follow
// the header.
const GuideIcuTable kTable = {
    kGuideIcuVersion,
    sizeof(GuideIcuTable),
    zoneCreate,
    zoneFree,
    zoneIsUnknown,
    zoneId,
    zoneOffset,
    calendarCreate,
    calendarFree,
    calendarSetTime,
    calendarTime,
    calendarGet,
    calendarClear,
    calendarSet,
    calendarAdd,
    calendarFieldDifference,
    firstDayOfWeek,
    formatCreate,
    formatFree,
    formatDate,
    parseDate,
    regexCompile,
    regexFree,
    matcherCreate,
    matcherFree,
    matcherMatches,
    matcherFind,
    matcherGroupCount,
    matcherGroup,
    matcherReplaceAll,
    indexLabels,
    indexBucketLabel,
    collatorCompare,
    transliterate,
    wordAround,
};

}  // namespace

// C linkage keeps the name unmangled, so it can be looked up in the opened library. A caller built
// for another table version gets null instead of a table whose layout it would misread. The table
// is static and is not to be freed.
extern "C" __attribute__((visibility("default"))) const GuideIcuTable* guideapp_icu_table(int version) {
    return version == kGuideIcuVersion ? &kTable : nullptr;
}
