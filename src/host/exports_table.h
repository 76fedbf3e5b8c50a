// The seventeen exports, named once, in the order of the export table.
// Everything that lists them (the declarations, the accessors'
// definitions, the module-definition file, the test hosts, the simulator's
// driver, the case runner, the fuzzer and its seeds) is made from this
// table. It depends on nothing, so that programs that only load the DLL
// can include it too.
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

// The accessors follow every other export.
inline constexpr int kFirstAccessor = kZQ_HS;

constexpr bool AccessorsLast() {
    for (int i = 0; i < kExportCount; ++i)
        if ((kExportTable[i].kind == ExportKind::kAccessor) != (i >= kFirstAccessor)) return false;
    return true;
}
static_assert(AccessorsLast(), "the accessors come last in the table");

}  // namespace rarere
