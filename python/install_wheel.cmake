# Builds the rarere wheel from the source tree (python -m build, which runs
# this project's CMake) and installs it into a fresh virtual environment
# that sees the system's packages (numpy, pandas, pytest, dask):
#   cmake -DPYTHON=... -DSOURCE=<repo>/python -DOUT=<folder> -P install_wheel.cmake
# The package's tests then run on OUT/venv/bin/python, not on PYTHONPATH.
file(REMOVE_RECURSE ${OUT}/dist ${OUT}/venv)
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE failed)
  if(failed)
    string(REPLACE ";" " " shown "${ARGV}")
    message(FATAL_ERROR "failed (${failed}): ${shown}")
  endif()
endfunction()
run(${PYTHON} -m build --wheel --no-isolation --outdir ${OUT}/dist ${SOURCE})
file(GLOB wheels ${OUT}/dist/rarere-*.whl)
list(LENGTH wheels count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one wheel in ${OUT}/dist, found: ${wheels}")
endif()
run(${PYTHON} -m venv --system-site-packages --without-pip ${OUT}/venv)
# The venv has no pip of its own: the system's runs under the venv's interpreter.
run(${OUT}/venv/bin/python -m pip install --quiet --no-index --no-build-isolation ${wheels})
