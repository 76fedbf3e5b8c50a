# The module's sources, built as a static library natively and as RARere.dll
# for 32-bit Windows.
set(RARERE_MODULE_SOURCES
  src/host/heap.cpp
  src/host/series_store.cpp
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
  src/forecast/window_fit.cpp
  src/forecast/window_fit_avx2.cpp
  src/forecast/window_fit_avx512.cpp
  src/engine/exports.cpp
  src/engine/engine_pass_literal.cpp
  src/engine/pass_schedule.cpp
  src/engine/bar_steps.cpp
  src/engine/regime.cpp
  src/engine/carry.cpp
  src/engine/lanes/lanes_avx2.cpp
)
list(TRANSFORM RARERE_MODULE_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)

# Inside the host's process no exception may leave the module.
set(RARERE_MODULE_FLAGS -fno-exceptions -fno-rtti)

if(WIN32)
  add_library(rarere_module SHARED ${RARERE_MODULE_SOURCES} ${PROJECT_SOURCE_DIR}/src/host/RARere.def)
  set_target_properties(rarere_module PROPERTIES OUTPUT_NAME RARere PREFIX "")
  # Hosts built with other compilers call with a 4-byte aligned stack.
  target_compile_options(rarere_module PRIVATE ${RARERE_MODULE_FLAGS} -mincoming-stack-boundary=2)
  # Needs no MinGW runtime DLL: libgcc, libstdc++ and winpthread linked in.
  target_link_options(rarere_module PRIVATE -static -static-libgcc -static-libstdc++
                      -Wl,--enable-stdcall-fixup -Wl,--no-undefined)
else()
  add_library(rarere_module STATIC ${RARERE_MODULE_SOURCES})
  target_compile_options(rarere_module PRIVATE ${RARERE_MODULE_FLAGS})
endif()
target_include_directories(rarere_module PUBLIC ${PROJECT_SOURCE_DIR}/src)
