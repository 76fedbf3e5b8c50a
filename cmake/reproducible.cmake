# The same source gives the same bytes, whichever folder it is built in and
# whenever: build paths are mapped to fixed names, and the PE files carry no
# link time (the header's time stamp stays 0).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
