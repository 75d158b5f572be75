#!/usr/bin/env bash
# Checks the desktop integration files and the Debian package made from a build tree:
# the files validate, the package holds what a desktop expects, declares the libraries the
# executable links, installs into an empty root with dpkg, and the installed program starts.
# Usage: check_package.sh <build dir> <source dir>
set -euo pipefail

build="$1"
source_dir="$2"
app_id="com.kesto.app"
work="$(mktemp -d)"
kesto_pid=""
cleanup() {
  if [ -n "$kesto_pid" ]; then kill "$kesto_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

echo "-- desktop entry and metainfo validate"
desktop-file-validate "$source_dir/packaging/linux/$app_id.desktop"
appstreamcli validate --no-net --pedantic "$build/packaging/$app_id.metainfo.xml"

echo "-- package"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$(ls "$work"/out/*.deb)"
info="$(dpkg-deb --info "$deb")"
grep -q '^ Package: kesto$' <<<"$info" || fail "package name"
grep -q '^ Architecture: amd64$' <<<"$info" || fail "architecture"
depends="$(dpkg-deb --field "$deb" Depends)"
[ -n "$depends" ] || fail "no Depends field"
grep -q 'xdg-utils' <<<"$depends" || fail "xdg-utils is not declared"

contents="$(dpkg-deb --contents "$deb" | awk '{print $6}')"
expect_file() { grep -qx "./$1" <<<"$contents" || fail "missing $1"; }
expect_file usr/bin/kesto
expect_file "usr/share/applications/$app_id.desktop"
expect_file "usr/share/metainfo/$app_id.metainfo.xml"
expect_file "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
for size in 16 24 32 48 64 128 256 512; do
  expect_file "usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
done

echo "-- every library the executable links belongs to a declared dependency"
dpkg-deb -x "$deb" "$work/extracted"
declared="$(tr ',|' '\n\n' <<<"$depends" | sed -e 's/(.*)//' -e 's/:.*//' -e 's/ //g' | sort -u)"
libraries="$(ldconfig -p)"
while read -r needed; do
  path="$(awk -v lib="$needed" '$1 == lib && /x86-64/ {print $NF; exit}' <<<"$libraries")"
  [ -n "$path" ] || fail "$needed is not found on this machine"
  owner="$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n1 | cut -d: -f1)" ||
    owner="$(dpkg -S "$path" | head -n1 | cut -d: -f1)"
  grep -qx "$owner" <<<"$declared" || fail "$needed comes from $owner, which is not in Depends: $depends"
done < <(objdump -p "$work/extracted/usr/bin/kesto" | awk '/NEEDED/ {print $2}')

if [ "$(id -u)" = 0 ]; then
  echo "-- dpkg installs it into an empty root"
  root="$work/root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
  # The empty root has none of the dependencies, so only they are forced.
  dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null -i "$deb" \
    >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
  [ -x "$root/usr/bin/kesto" ] || fail "dpkg did not install the executable"
  dpkg --root="$root" -s kesto | grep -q '^Status: install ok installed' || fail "dpkg status"
  program="$root/usr/bin/kesto"
else
  program="$work/extracted/usr/bin/kesto"
fi

echo "-- the installed program starts"
mkdir -p "$work/data"
: >"$work/kesto.out"
KESTO_NO_WINDOW=1 KESTO_DATA_DIR="$work/data" KESTO_CREDENTIAL_STORE=memory \
  "$program" >"$work/kesto.out" 2>"$work/kesto.err" &
kesto_pid=$!
for _ in $(seq 1 100); do
  grep -q 'Kesto is running at http://127.0.0.1:' "$work/kesto.out" && break
  kill -0 "$kesto_pid" 2>/dev/null || { cat "$work/kesto.err"; fail "kesto exited early"; }
  sleep 0.2
done
grep -q 'Kesto is running at http://127.0.0.1:' "$work/kesto.out" || fail "kesto did not start"
kill -TERM "$kesto_pid"
wait "$kesto_pid" || fail "kesto did not stop cleanly"
kesto_pid=""
echo "-- the installed program reads a PDF in its sandboxed reader mode"
# A one-page PDF without a cross-reference table, which the reader rebuilds.
printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
  '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
  '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R' \
  '/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >> endobj' \
  '4 0 obj << /Length 50 >> stream' 'BT /F1 12 Tf 72 720 Td (Installed reader check) Tj ET' \
  'endstream endobj' 'trailer << /Root 1 0 R >>' '%%EOF' >"$work/check.pdf"
"$program" --read-pdf-text --cpu-ms-per-page=500 <"$work/check.pdf" >"$work/reader.out" 2>/dev/null ||
  fail "the reader mode failed"
grep -aq 'Installed reader check' "$work/reader.out" || fail "the reader mode gave no text"
echo "package OK: $(basename "$deb")"
