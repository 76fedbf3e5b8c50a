"""The extension rarere._rarere comes from the project's CMake build, not a
list of sources here: build_ext configures the project with the python
preset's settings (CMakePresets.json) for this interpreter, builds the
target _rarere and copies it into the package. The version is the one of
project(RARere VERSION ...) in CMakeLists.txt."""

import json
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
BUILD = ROOT / "build"


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    match = re.search(r"project\(\s*RARere\s+VERSION\s+([0-9.]+)", text)
    if not match:
        raise RuntimeError("no project(RARere VERSION ...) in CMakeLists.txt")
    return match.group(1)


def python_preset():
    presets = json.loads((ROOT / "CMakePresets.json").read_text())
    return next(p for p in presets["configurePresets"] if p["name"] == "python")


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        preset = python_preset()
        build_dir = pathlib.Path(preset["binaryDir"].replace("${sourceDir}", str(ROOT)))
        settings = dict(preset["cacheVariables"], Python_EXECUTABLE=sys.executable)
        configure = ["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", preset["generator"]]
        configure += [f"-D{key}={value}" for key, value in settings.items()]
        subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
        jobs = ["-j", str(self.parallel)] if self.parallel else []
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_rarere", *jobs], check=True)
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        built = build_dir / "rarere" / target.name
        if not built.is_file():
            raise RuntimeError(f"the CMake build left no {built}")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


# setuptools' own working folders go under the project's build/, not the source tree.
(BUILD / "setuptools").mkdir(parents=True, exist_ok=True)
setup(
    version=project_version(),
    ext_modules=[Extension("rarere._rarere", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={
        "build": {"build_base": str(BUILD / "setuptools")},
        "egg_info": {"egg_base": str(BUILD / "setuptools")},
    },
)
