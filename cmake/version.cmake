# The one version, from project(): a generated header for the tools and, on
# Windows, a version resource in each file that ships.
configure_file(${PROJECT_SOURCE_DIR}/res/rarere_version.h.in
               ${PROJECT_BINARY_DIR}/generated/rarere_version.h @ONLY)
add_library(rarere_version INTERFACE)
target_include_directories(rarere_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

if(WIN32)
  enable_language(RC)
endif()

# rarere_version_resource(<target> <description> <file name>): compiles
# res/version.rc.in, filled in for the target, into it with windres; a
# program also gets its manifest, res/<file name>.manifest. The
# resource is an object library of its own, so that none of the C++ options
# reach windres. Does nothing outside Windows.
function(rarere_version_resource target description fileName)
  if(NOT WIN32)
    return()
  endif()
  get_filename_component(RARERE_RC_INTERNAL_NAME ${fileName} NAME_WE)
  set(RARERE_RC_DESCRIPTION "${description}")
  set(RARERE_RC_FILE_NAME ${fileName})
  set(RARERE_RC_MANIFEST "")
  if(fileName MATCHES "\\.[dD][lL][lL]$")
    set(RARERE_RC_FILE_TYPE VFT_DLL)
  else()
    set(RARERE_RC_FILE_TYPE VFT_APP)
    # A program's application manifest (resource 1 of type 24, RT_MANIFEST).
    set(RARERE_RC_MANIFEST "1 24 \"${PROJECT_SOURCE_DIR}/res/${fileName}.manifest\"")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/res/version.rc.in ${rc} @ONLY)
  add_library(${target}_version_resource OBJECT ${rc})
  set_property(TARGET ${target}_version_resource PROPERTY COMPILE_OPTIONS "")
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_version_resource>)
  # CMake writes a DLL's VERSION as the PE header's image version (for a
  # program it would rename the file instead).
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  endif()
endfunction()
