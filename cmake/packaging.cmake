# The release, from the win32 build:
#   cmake --build --preset win32 --target package         RARere-<version>-win32.zip
#   cmake --build --preset win32 --target package_source  RARere-<version>-src.zip
# The binary zip holds RARere.dll, rarere.exe, the user's guide README.txt,
# CHANGELOG.md and SHA256SUMS.txt over the other four. Its bytes depend only
# on the source: the entry times are RARERE_SOURCE_DATE_EPOCH, not the time
# of the build.
if(NOT WIN32)
  return()
endif()

# 2027-01-04T00:00:00Z, the date of the 1.2.0 entry in CHANGELOG.md.
set(RARERE_SOURCE_DATE_EPOCH 1799020800)

# The shipped files carry no symbol table: the build's files are the ones
# in the zip, byte for byte.
target_link_options(rarere_module PRIVATE -s)
target_link_options(rarere PRIVATE -s)

# Windows line ends, so that every editor on Windows shows the guide's lines.
configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt.in ${PROJECT_BINARY_DIR}/packaging/README.txt @ONLY
               NEWLINE_STYLE CRLF)
# The changelog as the zip holds it: CRLF line ends like the guide, and a
# link into the source tree (a folder the zip does not hold) as its text and
# path, which the source zip has.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md rarere_changelog)
string(REGEX REPLACE "\\[([^]\n]*)\\]\\(([^):\n]*)\\)" "\\1 (\\2 in the source zip)" rarere_changelog
                     "${rarere_changelog}")
string(REPLACE "\r\n" "\n" rarere_changelog "${rarere_changelog}")
string(REPLACE "\n" "\r\n" rarere_changelog "${rarere_changelog}")
file(WRITE ${PROJECT_BINARY_DIR}/packaging/CHANGELOG.md "${rarere_changelog}")
install(FILES $<TARGET_FILE:rarere_module> $<TARGET_FILE:rarere> ${PROJECT_BINARY_DIR}/packaging/README.txt
              ${PROJECT_BINARY_DIR}/packaging/CHANGELOG.md
        DESTINATION .)

set(CPACK_PACKAGE_NAME RARere)
set(CPACK_PACKAGE_VENDOR "RARere developers")
set(CPACK_PACKAGE_FILE_NAME RARere-${PROJECT_VERSION}-win32)
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/package_zip.cmake)
find_program(RARERE_PYTHON python3 REQUIRED)
set(CPACK_RARERE_PYTHON ${RARERE_PYTHON})
set(CPACK_RARERE_MAKE_ZIP ${PROJECT_SOURCE_DIR}/packaging/make_zip.py)
set(CPACK_RARERE_SOURCE_DATE_EPOCH ${RARERE_SOURCE_DATE_EPOCH})

# Values reach CPackConfig.cmake as written here (the patterns keep their escapes).
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_SOURCE_GENERATOR ZIP)
set(CPACK_SOURCE_PACKAGE_FILE_NAME RARere-${PROJECT_VERSION}-src)
string(REGEX REPLACE "([][+.*?()^$|\\\\])" "\\\\\\1" rarere_source_re "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${rarere_source_re}/build/" "^${rarere_source_re}/out/"
                              "^${rarere_source_re}/\\.git(/|$)" "/__pycache__/")
include(CPack)
