# Run by CPack (External generator) once the files are staged: adds
# SHA256SUMS.txt over them and writes the zip with packaging/make_zip.py.
# CPack's own ZIP generator records the builder's user and group ids, local
# time and install order, so its zips differ from one machine to the next.
set(stage ${CPACK_TEMPORARY_DIRECTORY})
file(GLOB files RELATIVE ${stage} ${stage}/*)
list(REMOVE_ITEM files SHA256SUMS.txt)
list(SORT files)
set(sums "")
foreach(file IN LISTS files)
  file(SHA256 ${stage}/${file} hash)
  string(APPEND sums "${hash}  ${file}\n")
endforeach()
file(WRITE ${stage}/SHA256SUMS.txt "${sums}")

set(zip ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip)
execute_process(
  COMMAND ${CPACK_RARERE_PYTHON} ${CPACK_RARERE_MAKE_ZIP} --stage ${stage}
          --top ${CPACK_PACKAGE_FILE_NAME} --epoch ${CPACK_RARERE_SOURCE_DATE_EPOCH} --output ${zip}
  COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${zip})
