"""Every study option of the one table (src/study/option_table.h) where each front end must have
it: quillon-batch's command line and --help, the man page, the page's study form, and the
arguments of the Python and R functions. A front end that misses or misnames an option fails here.

Run by ctest with QUILLON_OPTION_TABLE (the table's dump), QUILLON_BATCH, QUILLON_MAN_PAGE (the
built man page) and QUILLON_SOURCE set.
"""
import ast
import os
import re
import subprocess

import pytest

SOURCE = os.environ["QUILLON_SOURCE"]
BATCH = os.environ["QUILLON_BATCH"]


def read(*parts):
    with open(os.path.join(SOURCE, *parts), encoding="utf-8") as f:
        return f.read()


def options():
    out = subprocess.run([os.environ["QUILLON_OPTION_TABLE"]], capture_output=True, check=True).stdout
    rows = [line.split("\t") for line in out.decode().splitlines()]
    keys = ["name", "letter", "kind", "value_name", "allowed", "default", "argument", "field", "help", "role"]
    return [dict(zip(keys, row)) for row in rows]


OPTIONS = options()


def test_the_table_is_whole():
    names = [o["name"] for o in OPTIONS]
    assert len(names) == len(set(names)) and {"female", "na", "level", "format"} <= set(names)
    assert all(o["kind"] in ("flag", "value", "repeatable") for o in OPTIONS)


@pytest.mark.parametrize("option", OPTIONS, ids=[o["name"] for o in OPTIONS])
def test_each_option_in_every_front_end_that_has_it(option):
    name = option["name"]
    help_text = subprocess.run([BATCH, "--help"], capture_output=True, check=True).stdout.decode()
    flag = ("-" + option["letter"] + ",") if option["letter"] else ""
    assert re.search(rf"^  {re.escape(flag)}--{re.escape(name)}\b", help_text, re.M), "--help"
    if option["allowed"]:
        assert "{" + option["allowed"].replace("|", ",") + "}" in help_text, "allowed values in --help"
    man = open(os.environ["QUILLON_MAN_PAGE"], encoding="utf-8").read()  # as the build made it
    assert "\\-\\-" + name.replace("-", "\\-") in man, "man page"
    if option["field"]:
        html, script = read("web", "page.html"), read("web", "app", "study.js")
        if option["field"].endswith("_"):  # a select for each field, made by the script
            assert "option.field}${field}" in script
        else:
            assert f'id="{option["field"]}"' in html, "the page's form"
    if option["argument"]:
        assert option["argument"] in python_arguments(), "Python"
        assert option["argument"] in r_arguments(), "R"


def test_the_page_form_has_no_option_the_table_lacks():
    fields = {o["field"] for o in OPTIONS}
    assert set(re.findall(r'id="(opt[A-Za-z]+)"', read("web", "page.html"))) <= fields


def python_arguments():
    """score()'s and report()'s own arguments, and the table's, which the module takes through
    its core's option list (_core.OPTIONS) where it declares **options."""
    tree = ast.parse(read("python", "quillon", "__init__.py"))
    names = set()
    for node in tree.body:
        if isinstance(node, ast.FunctionDef) and node.name in ("score", "table", "report"):
            args = node.args
            names |= {a.arg for a in args.args + args.kwonlyargs}
            if args.kwarg is not None and "_core.OPTIONS" in read("python", "quillon", "__init__.py"):
                names |= {o["argument"] for o in OPTIONS if o["argument"]}
    return names


def r_arguments(tmp_path_factory=None):
    """The R functions' arguments as the package's build makes them from the table."""
    import tempfile
    with tempfile.TemporaryDirectory() as scratch:
        table = os.path.join(scratch, "options.tsv")
        with open(table, "wb") as f:
            f.write(subprocess.run([os.environ["QUILLON_OPTION_TABLE"]], capture_output=True, check=True).stdout)
        source = os.path.join(scratch, "quillon.R")
        with open(source, "w", encoding="utf-8") as f:
            f.write(read("r", "R", "quillon.R"))
        subprocess.run(["/usr/bin/python3", os.path.join(SOURCE, "scripts", "r_options.py"), table, source],
                       check=True)
        text = open(source, encoding="utf-8").read()
    names = set()
    for m in re.finditer(r"^(voks_score|voks_table|voks_report) <- function\((.*?)\) \{", text, re.M | re.S):
        names |= {part.split("=")[0].strip() for part in m.group(2).split(",")}
    return names
