#pragma once
// The ICU work (calendars, zones, date patterns, regexes, collation, the
// alphabetic index, transliteration, word boundaries) lives in a module beside the program
// (libguideapp_icu.so), opened at the first call that needs it, so that runs
// which never need it (a launch) do not load and relocate ICU's libraries.
//
// Only plain types cross: UTF-16 or UTF-8 text with its length, numbers, and
// opaque handles the module made and frees. Text comes back through a sink the
// caller passes. The module holds no state of ours and calls nothing of ours
// but the sinks.

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {

inline constexpr const char* kGuideIcuModuleFile = "libguideapp_icu.so";
inline constexpr const char* kGuideIcuEntry = "guideapp_icu_table";
inline constexpr int kGuideIcuVersion = 1;

typedef void (*GuideIcuSink16)(void* context, const char16_t* text, int32_t length);
typedef void (*GuideIcuSink8)(void* context, const char* text, int32_t length);

// Gregorian calendar fields, as the program asks for them.
enum GuideIcuField : int {
    kGuideIcuExtendedYear = 0,
    kGuideIcuMonth = 1,  // 0 = January
    kGuideIcuDate = 2,
    kGuideIcuHourOfDay = 3,
    kGuideIcuMinute = 4,
    kGuideIcuSecond = 5,
    kGuideIcuDayOfWeek = 6,
    kGuideIcuWeekOfYear = 7,
    kGuideIcuDayOfWeekInMonth = 8,
};

// Times are ICU's: milliseconds since 1970 UTC, as doubles. `ok` outputs may be
// null; a failed call leaves them false and returns 0.
struct GuideIcuTable {
    int version;
    size_t size;  // sizeof(GuideIcuTable) as the module was built

    // ---- zones: null id (or a negative length) means the host's zone
    void* (*zoneCreate)(const char16_t* id, int32_t length);
    void (*zoneFree)(void* zone);
    bool (*zoneIsUnknown)(const void* zone);
    void (*zoneId)(const void* zone, GuideIcuSink16 sink, void* context);
    // Raw plus daylight offset, in milliseconds.
    int32_t (*zoneOffset)(const void* zone, double when, bool* ok);

    // ---- lenient Gregorian calendars in a zone (copied) and locale
    void* (*calendarCreate)(const void* zone, const char* localeId);
    void (*calendarFree)(void* calendar);
    bool (*calendarSetTime)(void* calendar, double when);
    double (*calendarTime)(void* calendar, bool* ok);
    int32_t (*calendarGet)(void* calendar, int field, bool* ok);
    void (*calendarClear)(void* calendar);
    void (*calendarSet)(void* calendar, int field, int32_t value);
    bool (*calendarAdd)(void* calendar, int field, int32_t amount);
    // Sets the calendar's time as ICU does while counting.
    int32_t (*calendarFieldDifference)(void* calendar, double when, int field, bool* ok);
    // 1 = Sunday .. 7 = Saturday for a calendar made for the locale; 0 on failure.
    int32_t (*firstDayOfWeek)(const char* localeId);

    // ---- strict date patterns on a copy of `calendar`, in zoneId when given
    // (an unknown one is GMT); null for a pattern that does not compile.
    void* (*formatCreate)(const char16_t* pattern, int32_t length, const char* localeId, const void* calendar,
                          const char16_t* zoneId, int32_t zoneIdLength);
    void (*formatFree)(void* format);
    bool (*formatDate)(void* format, double when, GuideIcuSink16 sink, void* context);
    // The whole text must match; fields it lacks come from the given day at 00:00.
    bool (*parseDate)(void* format, const char16_t* text, int32_t length, int32_t defaultYear,
                      int32_t defaultMonth0, int32_t defaultDay, double* when);

    // ---- regular expressions; a pattern may be shared among threads, a matcher not
    void* (*regexCompile)(const char16_t* pattern, int32_t length, bool caseInsensitive);
    void (*regexFree)(void* pattern);
    // Keeps its own copy of the input.
    void* (*matcherCreate)(const void* pattern, const char16_t* input, int32_t length);
    void (*matcherFree)(void* matcher);
    bool (*matcherMatches)(void* matcher);
    // The next match, in UTF-16 units; false when none or on failure.
    bool (*matcherFind)(void* matcher, int32_t* start, int32_t* end);
    int32_t (*matcherGroupCount)(void* matcher);
    bool (*matcherGroup)(void* matcher, int32_t group, GuideIcuSink16 sink, void* context);
    bool (*matcherReplaceAll)(void* matcher, const char16_t* replacement, int32_t length, GuideIcuSink16 sink,
                              void* context);

    // ---- the locale's alphabetic index (Latin letters added) and collation, in UTF-8
    // Each ordinary bucket's label in order; false when no index can be made.
    bool (*indexLabels)(const char* localeId, GuideIcuSink8 sink, void* context);
    // The label of the text's bucket when it is an ordinary one.
    bool (*indexBucketLabel)(const char* localeId, const char* text, int32_t length, GuideIcuSink8 sink,
                             void* context);
    int32_t (*collatorCompare)(const char* localeId, const char* a, int32_t aLength, const char* b,
                               int32_t bLength, bool* ok);
    bool (*transliterate)(const char* transformId, const char* text, int32_t length, GuideIcuSink8 sink,
                          void* context);

    // ---- the locale's word boundaries: the word (or run of spaces or
    // punctuation) holding the UTF-16 unit `at`, as [start, end)
    bool (*wordAround)(const char* localeId, const char16_t* text, int32_t length, int32_t at, int32_t* start,
                       int32_t* end);
};

// The module's one export: its table, or null when `version` is not its own.
typedef const GuideIcuTable* (*GuideIcuTableFn)(int version);

}  // extern "C"

namespace plat {

// The module's table, opened once (thread-safe) on first use; null when it
// cannot be loaded, which is said once on stderr. Callers take their failure
// path then. GUIDEAPP_ICU_MODULE names another file to open.
const GuideIcuTable* icu();

// Sinks that append to a string.
void appendUtf16Sink(void* context, const char16_t* text, int32_t length);  // context: std::u16string*
void appendUtf8Sink(void* context, const char* text, int32_t length);       // context: std::string*

// Tests: forget the loaded table and open `path` on the next use ("" = the
// file beside the program). Handles made before stay valid while the same
// module stays loaded; modules are never unloaded.
void reopenIcuModuleForTesting(const std::string& path);

}  // namespace plat
