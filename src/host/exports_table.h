// The seventeen exports, named once, in the order of the export table.
// Everything that lists them (the declarations, the accessors'
// definitions, the module-definition file, the test hosts, the simulator's
// driver, the case runner, the fuzzer and its seeds) is made from this
// table, and so is every statement of their argument rules (the module's
// tests, the simulator's refusal reasons, the Python package's ranges and
// the exports tables of README.md and the guide, which a test compares).
// It depends on nothing, so that programs that only load the DLL can
// include it too.
//
// RARERE_EXPORT_TABLE(X, A) expands
//   X(name, kind)               for each export that is not an accessor,
//   A(name, series, firstValid) for each accessor: the stored series it
//                               copies (a SeriesId) and the index it returns.
// The build reads the rows of this table with a regular expression
// (cmake/module.cmake, fuzz/make_seeds.py): keep one row a line.
#pragma once

#include <cstdint>

#define RARERE_EXPORT_TABLE(X, A)     \
    X(MYMACLOSE, kCloseAverage)       \
    X(MYMACLOSE_CALC_PREV, kLookBack) \
    X(MYMAVAR, kCloseAverage)         \
    X(MYMAVAR_CALC_PREV, kLookBack)   \
    X(FORCAST, kForecast)             \
    X(FORZQ2, kEnginePass)            \
    A(ZQ_HS, HS, 1)                   \
    A(ZQ_LS, LS, 1)                   \
    A(ZQ_HHS, HHS, 2)                 \
    A(ZQ_LLS, LLS, 2)                 \
    A(ZQ_US, US, 2)                   \
    A(ZQ_DS, DS, 2)                   \
    A(ZQ_S1, S1, 2)                   \
    A(ZQ_P0, P0, 2)                   \
    A(ZQ_P1, P1, 2)                   \
    A(ZQ_UPP, UPP, 2)                 \
    A(ZQ_UDD, UDD, 2)

// The accessors alone, as A(name, series, firstValid).
#define RARERE_EXPORT_TABLE_SKIP(name, kind)
#define RARERE_ACCESSOR_LIST(A) RARERE_EXPORT_TABLE(RARERE_EXPORT_TABLE_SKIP, A)

namespace rarere {

enum class ExportKind : int {
    kCloseAverage,  // a moving average of close into the result
    kLookBack,      // a look-back companion: a return value alone
    kForecast,      // the regression forecast into the result
    kEnginePass,    // the engine pass into the store
    kAccessor,      // a copy of one stored series into the result
};

// Each export's place in the table: kMYMACLOSE ... kZQ_UDD.
enum ExportIndex : int {
#define RARERE_EXPORT_INDEX(name, ...) k##name,
    RARERE_EXPORT_TABLE(RARERE_EXPORT_INDEX, RARERE_EXPORT_INDEX)
#undef RARERE_EXPORT_INDEX
        kExportCount
};
static_assert(kExportCount == 17, "the host resolves seventeen functions");

struct ExportEntry {
    const char* name;  // plain: "MYMACLOSE"; the DLL exports "_MYMACLOSE@4"
    ExportKind kind;
    std::int32_t firstValid;  // an accessor's return value after a matching pass; 0 for the others
};

inline constexpr ExportEntry kExportTable[kExportCount] = {
#define RARERE_EXPORT_ROW(name, kind) {#name, ExportKind::kind, 0},
#define RARERE_ACCESSOR_ROW(name, series, firstValid) {#name, ExportKind::kAccessor, firstValid},
    RARERE_EXPORT_TABLE(RARERE_EXPORT_ROW, RARERE_ACCESSOR_ROW)
#undef RARERE_EXPORT_ROW
#undef RARERE_ACCESSOR_ROW
};

// How an export takes one of its arguments.
enum class ArgumentKind : std::uint8_t {
    kNumber,  // a number: element 0, as a count (host/number_arg.h)
    kSeries,  // a series: argument 1 with arg1Start 0 or more
    kEither,  // argument 1 as it comes, number or series
    kNone,    // not taken: a call that gives it is refused
};

// A number argument's least count that takes every count: never refused.
inline constexpr std::int32_t kAnyCount = INT32_MIN;

struct ArgumentRow {
    std::int8_t argument;  // 1 ... 3
    const char* role;      // what the argument is to the export: "N", "S"; "" when not taken
    ArgumentKind kind;
    std::int32_t least;  // kNumber: the least count taken
};

// An export's argument rows, in argument order. The tests run in stages,
// each over the rows in this order (host/argument_checks.h): every argument
// taken is given; argument 1 is of its kind; an argument not taken is not
// given; each count is at least its least; the first result index fits in
// 32 bits. An argument without a row is never looked at.
struct ExportArguments {
    const char* name;
    std::int8_t count;
    ArgumentRow row[3];
};

inline constexpr ExportArguments kExportArguments[kExportCount] = {
    {"MYMACLOSE", 2, {{1, "N", ArgumentKind::kNumber, 1}, {2, "", ArgumentKind::kNone, 0}}},
    {"MYMACLOSE_CALC_PREV", 1, {{1, "N", ArgumentKind::kNumber, kAnyCount}}},
    {"MYMAVAR",
     3,
     {{1, "S", ArgumentKind::kSeries, 0},
      {2, "N", ArgumentKind::kNumber, 1},
      {3, "", ArgumentKind::kNone, 0}}},
    {"MYMAVAR_CALC_PREV", 1, {{2, "N", ArgumentKind::kNumber, kAnyCount}}},
    // One element fits no line: a window of 1 is refused like an empty one.
    {"FORCAST",
     3,
     {{1, "S", ArgumentKind::kEither, 0},
      {2, "N", ArgumentKind::kNumber, 2},
      {3, "", ArgumentKind::kNone, 0}}},
    {"FORZQ2", 0, {}},
#define RARERE_ACCESSOR_ARGUMENTS(name, series, firstValid) {#name, 0, {}},
    RARERE_ACCESSOR_LIST(RARERE_ACCESSOR_ARGUMENTS)
#undef RARERE_ACCESSOR_ARGUMENTS
};

constexpr bool SameName(const char* a, const char* b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}
constexpr bool ArgumentsInTableOrder() {
    for (int i = 0; i < kExportCount; ++i)
        if (!SameName(kExportArguments[i].name, kExportTable[i].name)) return false;
    return true;
}
static_assert(ArgumentsInTableOrder(), "one argument entry an export, in the table's order");

// The accessors follow every other export.
inline constexpr int kFirstAccessor = kZQ_HS;

constexpr bool AccessorsLast() {
    for (int i = 0; i < kExportCount; ++i)
        if ((kExportTable[i].kind == ExportKind::kAccessor) != (i >= kFirstAccessor)) return false;
    return true;
}
static_assert(AccessorsLast(), "the accessors come last in the table");

}  // namespace rarere
