"""Builds the quillon wheel from a staged tree: scripts/build-python.sh copies the scoring
library's files (the list CMake writes for its quillon_scoring target) into core/ and the
version header into generated/, then runs pip wheel here."""
import os

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "scoring_sources.txt")) as f:
    core_sources = [os.path.join("core", line.strip().removeprefix("core/")) for line in f
                    if line.strip().endswith(".cpp")]
with open(os.path.join(HERE, "VERSION")) as f:
    version = f.read().strip()

setup(
    name="quillon",
    version=version,
    description="Percentile ranks with interval estimates for the Voksian Scale, with Quillon's core",
    license="MIT",
    packages=["quillon"],
    package_data={"quillon": ["__init__.pyi", "py.typed"]},
    python_requires=">=3.9",
    install_requires=["numpy", "pandas"],
    ext_modules=[
        Pybind11Extension(
            "quillon._core",
            ["quillon/_core.cpp"] + core_sources,
            include_dirs=["core", "generated"],
            cxx_std=20,
            # The project's own warnings, as errors, as every other build of the core.
            extra_compile_args=["-O2", "-Wall", "-Wextra", "-Wpedantic", "-Werror"],
        )
    ],
    zip_safe=False,
)
