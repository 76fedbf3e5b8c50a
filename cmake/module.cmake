# The module's sources, built as a static library natively and as RARere.dll
# for 32-bit Windows.
set(RARERE_MODULE_SOURCES
  src/host/heap.cpp
  src/engine/store.cpp
  src/host/module_entry.cpp
  src/simd/cpu_level.cpp
  src/math/linear_fit.cpp
  src/math/ema.cpp
  src/averages/exports.cpp
  src/averages/close_average_literal.cpp
  src/averages/close_averages.cpp
  src/averages/close_averages_avx2.cpp
  src/averages/close_averages_avx512.cpp
  src/forecast/exports.cpp
  src/forecast/forecast_literal.cpp
  src/math/window_fit.cpp
  src/math/window_fit_avx2.cpp
  src/math/window_fit_avx512.cpp
  src/engine/exports.cpp
  src/engine/engine_pass_literal.cpp
  src/engine/pass_schedule.cpp
  src/engine/bar_steps.cpp
  src/engine/regime.cpp
  src/engine/carry.cpp
  src/engine/saved_carries.cpp
  src/engine/bar_compare.cpp
  src/engine/bar_compare_avx2.cpp
  src/engine/bar_compare_avx512.cpp
  src/engine/pass_resume.cpp
  src/engine/security_states.cpp
  src/engine/lanes/stretches_avx2.cpp
  src/engine/lanes/stretches_avx512.cpp
)
list(TRANSFORM RARERE_MODULE_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)

# The engine over many securities at once, for the callers that hold many
# (the Python package, the tool's scan): the native module has it, the DLL,
# whose exports get one chart a call, leaves it out; the 32-bit differential
# cases compile it in themselves.
set(RARERE_MANY_SOURCES
  src/engine/many_securities.cpp
  src/engine/lanes/securities_avx2.cpp
  src/engine/lanes/securities_avx512.cpp
)
list(TRANSFORM RARERE_MANY_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)

# Inside the host's process no exception may leave the module.
set(RARERE_MODULE_FLAGS -fno-exceptions -fno-rtti)

# The module-definition file, made from the export table: every export by
# its decorated stdcall name, and nothing else.
set(RARERE_EXPORT_TABLE ${PROJECT_SOURCE_DIR}/src/host/exports_table.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${RARERE_EXPORT_TABLE})
file(READ ${RARERE_EXPORT_TABLE} RARERE_EXPORT_TABLE_TEXT)
string(REGEX MATCHALL "\n +[XA]\\([A-Z0-9_]+," RARERE_EXPORT_ROWS "${RARERE_EXPORT_TABLE_TEXT}")
set(RARERE_EXPORT_NAMES "")
foreach(row IN LISTS RARERE_EXPORT_ROWS)
  string(REGEX REPLACE "^\n +[XA]\\(([A-Z0-9_]+),$" "\\1" name "${row}")
  list(APPEND RARERE_EXPORT_NAMES ${name})
endforeach()
list(LENGTH RARERE_EXPORT_NAMES RARERE_EXPORT_NAME_COUNT)
if(NOT RARERE_EXPORT_NAME_COUNT EQUAL 17)
  message(FATAL_ERROR "${RARERE_EXPORT_TABLE}: found ${RARERE_EXPORT_NAME_COUNT} exports, not 17")
endif()
set(RARERE_DEF_TEXT "LIBRARY \"RARere.dll\"\nEXPORTS\n")
foreach(name IN LISTS RARERE_EXPORT_NAMES)
  string(APPEND RARERE_DEF_TEXT "    _${name}@4 = ${name}@4\n")
endforeach()
set(RARERE_DEF_FILE ${PROJECT_BINARY_DIR}/RARere.def)
file(CONFIGURE OUTPUT ${RARERE_DEF_FILE} CONTENT "${RARERE_DEF_TEXT}" @ONLY)

if(WIN32)
  add_library(rarere_module SHARED ${RARERE_MODULE_SOURCES} ${RARERE_DEF_FILE})
  set_target_properties(rarere_module PROPERTIES OUTPUT_NAME RARere PREFIX "")
  # Hosts built with other compilers call with a 4-byte aligned stack.
  target_compile_options(rarere_module PRIVATE ${RARERE_MODULE_FLAGS} -mincoming-stack-boundary=2)
  # Needs no MinGW runtime DLL: libgcc, libstdc++ and winpthread linked in.
  target_link_options(rarere_module PRIVATE -static -static-libgcc -static-libstdc++
                      -Wl,--enable-stdcall-fixup -Wl,--no-undefined)
else()
  add_library(rarere_module STATIC ${RARERE_MODULE_SOURCES} ${RARERE_MANY_SOURCES})
  target_compile_options(rarere_module PRIVATE ${RARERE_MODULE_FLAGS})
endif()
target_include_directories(rarere_module PUBLIC ${PROJECT_SOURCE_DIR}/src)
rarere_version_resource(rarere_module "RARere chart-formula functions" RARere.dll)

# The export table alone, for programs that load the DLL rather than link
# the module (the Windows test host, the case runner) and for the test oracle.
add_library(rarere_export_table INTERFACE)
target_include_directories(rarere_export_table INTERFACE ${PROJECT_SOURCE_DIR}/src)
