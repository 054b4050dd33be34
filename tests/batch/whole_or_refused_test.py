"""quillon-batch against what a damaged file, a hostile value or a busy folder can do: a data file
is read whole or refused, nothing typed into a cell can split a line or act on the terminal, two
runs never leave a mixed pair of outputs, and a failure says its cause in one line.

Run by ctest with QUILLON_BATCH (the tool) and QUILLON_STAT_FIXTURES (the statistics fixtures).
"""
import os
import re
import shutil
import struct
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor

import pytest

BATCH = os.environ["QUILLON_BATCH"]
FIXTURES = os.environ["QUILLON_STAT_FIXTURES"]

SPSS_MAP = ["--map", "id=pid", "--map", "gender=geschl", "--map", "age_band=altersgr",
            "--map", "age=alter", "--map", "raw_score=voks", "--female", "weiblich",
            "--male", "männlich"]
CODED = ["--map", "raw_score=raw", "--female", "1", "--male", "2", "--band-16-34", "1",
         "--band-35-54", "2", "--band-55", "3"]


def run(*args, stdin=None, env=None, input_bytes=None):
    if input_bytes is not None:
        return subprocess.run([BATCH, *args], input=input_bytes, capture_output=True, timeout=600,
                              env=env)
    with open(stdin, "rb") if stdin else open(os.devnull, "rb") as given:
        return subprocess.run([BATCH, *args], stdin=given, capture_output=True, timeout=600,
                              env=env)


def one_line(stderr):
    text = stderr.decode()
    assert text.count("\n") == 1 and text.endswith("\n"), text
    return text


def spss_file(path, n_vars, rows, declared=None):
    """An uncompressed SPSS .sav written from the format's layout (header, one record a numeric
    variable, the dictionary's end, then the cases as doubles): `gender`, `age_band`, `raw`,
    then V4 and on, every value 1 but the first three. `declared` is the header's case count."""
    names = ["gender", "age_band", "raw"] + [f"V{i}" for i in range(4, n_vars + 1)]
    out = bytearray(b"$FL2" + b"@(#) SPSS DATA FILE quillon test".ljust(60))
    out += struct.pack("<iiiiid", 2, n_vars, 0, 0, len(rows) if declared is None else declared, 100.0)
    out += b"16 Dec 26" + b"12:00:00" + b" " * 64 + b"\0\0\0"
    f8_2 = (5 << 16) | (8 << 8) | 2
    for name in names:
        out += struct.pack("<iiiiii", 2, 0, 0, 0, f8_2, f8_2) + name.encode().ljust(8)
    out += struct.pack("<ii", 999, 0)
    for row in rows:
        out += struct.pack(f"<{n_vars}d", *(list(row) + [1.0] * (n_vars - len(row))))
    path.write_bytes(bytes(out))
    return path


def with_case_count(source, target, count):
    data = bytearray(source.read_bytes() if hasattr(source, "read_bytes") else open(source, "rb").read())
    data[80:84] = struct.pack("<i", count)  # the header's case count
    target.write_bytes(bytes(data))
    return target


# The header's case count against the cases the file holds: compressed (.sav with bytecodes,
# .zsav) and uncompressed files, declaring fewer or more than they hold.
@pytest.mark.parametrize("kind,declared,message", [
    ("study.sav", 1, "holds 12 cases where its header declares 1; the file is damaged"),
    ("study.zsav", 1, "holds 12 cases where its header declares 1; the file is damaged"),
    ("study.sav", 20, "holds 12 of the 20 cases its header declares"),
    ("plain", 1, "holds 40 bytes of data beyond the 1 case(s) its header declares; the file is damaged"),
    ("plain", 3, "File did not contain the expected number of rows"),
])
def test_a_case_count_that_lies_is_refused(tmp_path, kind, declared, message):
    if kind == "plain":
        whole = spss_file(tmp_path / "whole.sav", 5, [(1, 1, 12), (2, 3, 25)])
        assert run(str(whole), *CODED).returncode == 0
        options = CODED
    else:
        whole = os.path.join(FIXTURES, kind)
        options = SPSS_MAP
    extension = "sav" if kind == "plain" else kind.rsplit(".", 1)[-1]
    damaged = with_case_count(whole, tmp_path / ("damaged." + extension), declared)
    out = tmp_path / "out.csv"
    out.write_bytes(b"earlier")
    r = run(str(damaged), *options, "-o", str(out))
    assert r.returncode == 2
    assert message in one_line(r.stderr)
    assert out.read_bytes() == b"earlier"


def test_a_data_file_with_a_hundred_thousand_variables_is_read(tmp_path):
    wide = spss_file(tmp_path / "wide.sav", 100_004, [(1, 1, 12), (2, 3, 25)])
    r = run(str(wide), *CODED)
    assert r.returncode == 0, r.stderr
    assert r.stdout.decode().splitlines()[1:] == [
        "1,female,16-34,12,12,95,641,92,1391,49.3889,45.0089,53.7704,",
        "2,male,55+,25,25,95,2061,24,2085,99.4245,98.6282,99.9863,"]
    too_wide = spss_file(tmp_path / "too_wide.sav", 150_001, [(1, 1, 12)])
    r = run(str(too_wide), *CODED)
    assert r.returncode == 2
    assert one_line(r.stderr) == (f"quillon-batch: {too_wide}: has 150,001 variables; quillon-batch "
                                  "reads data files of up to 150,000 variables\n")


SAS_MAP = ["--map", "gender=sex", "--map", "age_band=agegrp", "--map", "raw_score=raw"]


@pytest.mark.parametrize("name,mapped", [
    ("study.sav", SPSS_MAP), ("study.por", SPSS_MAP),
    ("stata.dta", ["--map", "gender=sex", "--map", "raw_score=voks"]),
    ("sas.sas7bdat", SAS_MAP), ("sas.xpt", SAS_MAP)])
def test_a_data_file_through_a_pipe_is_read_whole(name, mapped, tmp_path):
    """Standard input as a pipe, a FIFO and /dev/stdin all read as the file itself does."""
    path = os.path.join(FIXTURES, name)
    unmapped = [*mapped, "--keep-columns"]
    whole = run(path, *unmapped)
    assert whole.returncode in (0, 1) and whole.stdout.count(b"\n") > 1, whole.stderr
    data = open(path, "rb").read()
    assert run("-", *unmapped, input_bytes=data).stdout == whole.stdout
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    r = subprocess.run(f"cat {path} > {fifo} & {BATCH} {fifo} {' '.join(unmapped)}",
                       shell=True, capture_output=True, timeout=600)
    assert r.stdout == whole.stdout, r.stderr
    r = subprocess.run(f"cat {path} | {BATCH} /dev/stdin {' '.join(unmapped)}",
                       shell=True, capture_output=True, timeout=600)
    assert r.stdout == whole.stdout, r.stderr


def test_a_data_file_through_a_pipe_with_no_room_to_spool_is_refused_naming_its_format(tmp_path):
    if os.geteuid() != 0:
        pytest.skip("mounting a small tmpfs needs root")
    scratch = tmp_path / "scratch"
    scratch.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", str(scratch)], check=True)
    try:
        data = open(os.path.join(FIXTURES, "study.sav"), "rb").read() + b"\0" * 65536
        r = run("-", input_bytes=data, env=dict(os.environ, TMPDIR=str(scratch)))
        assert r.returncode == 2
        assert one_line(r.stderr) == (
            "quillon-batch: standard input is a pipe holding an SPSS data file (.sav, .zsav), and "
            f"its copy in the scratch folder {scratch} cannot be written: No space left on device\n")
        assert os.listdir(scratch) == []
    finally:
        subprocess.run(["umount", str(scratch)], check=True)


def test_a_csv_file_through_a_pipe_is_read_whole():
    # Longer than the bytes taken to tell the format, so that both parts are read.
    rows = "".join(f"P{i},f,16-34,12\n" for i in range(500))
    r = run("-", input_bytes=("id,gender,age_band,raw_score\n" + rows).encode())
    assert r.returncode == 0, r.stderr
    lines = r.stdout.decode().splitlines()
    assert len(lines) == 501 and lines[1].startswith("P0,") and lines[-1].startswith("P499,")


# Controls in an id or a value: escaped wherever a line is one line (the report's case line, a
# quoted value, standard error); a long quotation is cut.
def test_controls_never_reach_a_one_line_place(tmp_path):
    src = tmp_path / "hostile.csv"
    src.write_bytes(b'id,gender,age_band,raw_score\n'
                    b'"A\x1b[2J",x\x1b[2J,16-34,12\n'
                    b'"B\nCase: forged (data row 9)",f,16-34,12\n'
                    b'C,f,16-34,"1\r\n2"\n'
                    b'D,' + b"y" * 31000 + b',16-34,12\n')
    report = tmp_path / "report.txt"
    r = run(str(src), "--report", str(report))
    assert r.returncode == 1
    assert one_line(r.stderr) == ('quillon-batch: ' + str(src) + ': 3 of 4 rows refused; the first '
                                  'is data row 1: gender: "x\\x1b[2J" is not one of female, male, '
                                  'f, m\n')
    text = report.read_bytes().decode()
    case_lines = [line for line in text.split("\r\n") if line.startswith("Case: ")]
    assert case_lines == [
        'Case: A\\x1b[2J (data row 1) refused: gender: "x\\x1b[2J" is not one of female, male, f, m',
        "Case: B\\x0aCase: forged (data row 9) (data row 2)",
        'Case: C (data row 3) refused: raw_score: "1\\x0d\\x0a2" is not a number (digits with at '
        'most one decimal point or comma and a leading minus)',
        'Case: D (data row 4) refused: gender: "' + "y" * 80 + '…" is not one of female, male, f, m',
    ]
    assert "\x1b" not in text and text.count("\n") == text.count("\r\n")


def test_a_path_with_controls_is_escaped_on_standard_error(tmp_path):
    missing = tmp_path / "no\x1b[2Jsuch\nfile.csv"
    r = run(str(missing))
    assert r.returncode == 2
    assert "no\\x1b[2Jsuch\\x0afile.csv: No such file or directory" in one_line(r.stderr)


# Twenty runs at once, each with its own cases, all writing the same output and report: in
# every round the pair left behind comes from one run.
def test_concurrent_runs_leave_a_pair_from_one_run(tmp_path):
    inputs = []
    for k in range(20):
        src = tmp_path / f"in{k}.csv"
        src.write_text("id,gender,age_band,raw_score\n" + "".join(
            f"run{k},f,16-34,{5 + i % 21}\n" for i in range(3000)))
        inputs.append(src)
    out, report = tmp_path / "out.csv", tmp_path / "report.txt"

    def one(src):
        return run(str(src), "-o", str(out), "--report", str(report)).returncode

    for _ in range(9):
        with ThreadPoolExecutor(max_workers=20) as pool:
            assert list(pool.map(one, inputs)) == [0] * 20
        out_run = out.read_text().splitlines()[1].split(",")[0]
        report_run = report.read_text().split("\r\n")[0].split(" ")[1]
        assert out_run == report_run
        assert sorted(os.listdir(tmp_path)) == sorted(
            [p.name for p in inputs] + [out.name, report.name])


def test_the_folder_is_flushed_after_the_rename(tmp_path):
    strace = shutil.which("strace")
    if strace is None:
        pytest.skip("strace is not installed")
    src = tmp_path / "in.csv"
    src.write_text("gender,age_band,raw_score\nf,16-34,12\n")
    folder = tmp_path / "out"
    folder.mkdir()
    out = folder / "scored.csv"
    # LeakSanitizer cannot work under ptrace; a sanitizer build runs here without it.
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    trace = subprocess.run([strace, "-f", "-y", "-e", "trace=rename,renameat,renameat2,fsync",
                            BATCH, str(src), "-o", str(out)], capture_output=True, timeout=600,
                           env=env)
    assert trace.returncode == 0, trace.stderr
    calls = [line for line in trace.stderr.decode().splitlines()
             if re.match(r"(\[pid +\d+\] )?(rename|fsync)", line)]
    renamed = [i for i, line in enumerate(calls) if "rename" in line and str(out) in line]
    assert renamed, calls
    folder_syncs = [i for i, line in enumerate(calls)
                    if re.search(r"fsync\(\d+<" + re.escape(str(folder)) + r">\)", line)]
    assert folder_syncs and folder_syncs[-1] > renamed[-1], calls


def test_a_full_scratch_folder_is_one_line_naming_the_cause(tmp_path):
    if os.geteuid() != 0:
        pytest.skip("mounting a small tmpfs needs root")
    scratch = tmp_path / "scratch"
    scratch.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(scratch)], check=True)
    try:
        src = tmp_path / "in.csv"
        src.write_text("gender,age_band,raw_score,notes\n" + "".join(
            f"f,16-34,12,a note long enough to fill the scratch folder {i}\n" for i in range(20000)))
        env = dict(os.environ, TMPDIR=str(scratch))
        for form, what in [("xlsx", "cannot write the workbook in the scratch folder"),
                           ("sav", "cannot write the scratch file of the rows in")]:
            out = tmp_path / f"out.{form}"
            r = run(str(src), "--keep-columns", "--format", form, "-o", str(out), env=env)
            assert r.returncode == 2
            assert one_line(r.stderr) == (f"quillon-batch: {what} {scratch}: No space left on "
                                          "device\n")
            assert not out.exists() and os.listdir(scratch) == []
    finally:
        subprocess.run(["umount", str(scratch)], check=True)


def test_a_folder_that_takes_no_lock_is_told(tmp_path):
    """Where flock is refused (NFS without a lock manager), the promise that an output and its
    report come from one run lapses: a note says so, and the files are still written."""
    src = tmp_path / "in.csv"
    src.write_text("gender,age_band,raw_score\nf,16-34,12\n")
    out, report = tmp_path / "out.csv", tmp_path / "report.txt"
    # LeakSanitizer (the sanitizer build) cannot work under ptrace.
    r = subprocess.run(["strace", "-f", "-o", os.devnull, "-e", "trace=flock", "-e", "inject=flock:error=ENOLCK",
                        BATCH, str(src), "-o", str(out), "--report", str(report)],
                       capture_output=True, timeout=600, env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
    assert r.returncode == 0 and out.exists() and report.exists()
    assert one_line(r.stderr) == (f"quillon-batch: note: the folder {tmp_path} takes no lock, so runs writing "
                                  "these files at the same time may leave one run's output beside another's "
                                  "report\n")
