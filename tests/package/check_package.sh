#!/usr/bin/env bash
# Checks the Debian package as a user meets it: lintian (no errors), the desktop entry and the
# AppStream data validated, then the unpacked program run from a read-only folder as an
# unprivileged user under Xvfb (a Compute, the report saved and compared, the inputs file in that
# user's state folder). As root it also installs the package, runs quillon --version from the
# PATH and removes it again, unless a quillon package was installed before.
# Usage: check_package.sh PACKAGE.deb EXPECTED_REPORT_HELPER
set -euo pipefail
deb=$(realpath "$1")
expected_report=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
fail=0
check() { if ! "$@"; then echo "FAILED: $*" >&2; fail=1; fi; }

echo "--- lintian"
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v "running with root privileges" || true)
[[ -n "$lintian_out" ]] && echo "$lintian_out"
if grep -q '^E: ' <<<"$lintian_out"; then echo "FAILED: lintian reports errors" >&2; fail=1; fi

work=$(mktemp -d)
chmod 755 "$work"
xvfb_pid=""
app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

dpkg-deb -x "$deb" "$work/root"
echo "--- desktop-file-validate"
check desktop-file-validate "$work"/root/usr/share/applications/*.desktop
echo "--- appstreamcli validate"
check appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml
check test -s "$work/root/usr/share/man/man1/quillon.1.gz"
check test -s "$work/root/usr/share/man/man1/quillon-batch.1.gz"
check test "$("$work/root/usr/bin/quillon" --version)" = "quillon $(dpkg-deb -f "$deb" Version)"
check test "$("$work/root/usr/bin/quillon-batch" --version)" = "quillon-batch $(dpkg-deb -f "$deb" Version)"

echo "--- the unpacked program, read-only, as an unprivileged user"
as_user=()
if [[ $(id -u) -eq 0 ]]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  user_home="$work/home"
  mkdir -p "$user_home"
  chown 65534:65534 "$user_home"
else
  user_home="$work/home"
  mkdir -p "$user_home"
fi
chmod -R a-w "$work/root"
# Xvfb takes a display no other server holds (the tests beside this one start theirs) and
# writes its number once it listens.
Xvfb -displayfd 3 -ac -screen 0 1280x1024x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 3000); do [[ -s "$work/display" ]] && break; sleep 0.1; done  # a hang limit
display=":$(head -n 1 "$work/display")"
export DISPLAY=$display
for _ in $(seq 3000); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
source "$here/../e2e/lib.sh"
export E2E_LOG="$work/log"
env -i DISPLAY="$DISPLAY" HOME="$user_home" XDG_STATE_HOME="$user_home/state" \
  PATH=/usr/bin:/bin LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb \
  "${as_user[@]}" "$work/root/usr/bin/quillon" >"$work/log" 2>&1 &
app_pid=$!

ws=$(e2e_wait_window '^Quillon: Conversion')
e2e_focus "$ws"
xdotool type --delay 60 "17"
e2e_key Tab Tab Tab space Tab space Tab Tab space   # 16 - 34, Female, Compute
res=$(e2e_wait_window '^Results viewer: ')
e2e_save_output "$res" "$user_home/saved.txt"
e2e_exit "$res" "$app_pid" || { echo "FAILED: the program did not end after Exit" >&2; fail=1; }

"$expected_report" 0 0 17 >"$work/expected.txt"
check cmp "$work/expected.txt" "$user_home/saved.txt"
check cmp <(printf '17        ') "$user_home/state/quillon/voks_score.txt"
check test ! -e "$work/root/usr/bin/voks_score.txt"
if ((fail)); then echo "--- program log"; cat "$work/log"; echo "--- Xvfb's log"; cat "$work/xvfb.log"; fi

if [[ $(id -u) -eq 0 ]]; then
  if dpkg-query -W -f='${Status}' quillon 2>/dev/null | grep -q "install ok installed"; then
    echo "--- quillon is already installed here: the install and removal are skipped"
  else
    echo "--- dpkg -i, quillon --version from the PATH, dpkg -r"
    check dpkg -i "$deb" >/dev/null
    check test "$(quillon --version)" = "quillon $(dpkg-deb -f "$deb" Version)"
    check test -x /usr/bin/quillon-batch
    check dpkg -r quillon >/dev/null
    check test ! -e /usr/bin/quillon
    check test ! -e /usr/share/applications/org.quillonproject.Quillon.desktop
  fi
fi

if ((fail)); then exit 1; fi
echo "package: all checks passed"
