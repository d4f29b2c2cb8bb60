#!/usr/bin/env bash
# What `cmake --install` and `cpack -G DEB` make of a build tree: the programs in bin/ with
# their manual pages, the desktop entry and its icon, the copyright file, a package whose
# Depends name the libraries the programs need and that lintian finds nothing wrong with.
#   package_test.sh BUILD_DIR PROGRAM...
# CMAKE, CPACK, KQ_VERSION and KQ_SANITIZED (1: a build with the sanitizers) from the
# environment.
set -euo pipefail
build=$1
shift
programs=("$@")
# A sanitized build is tested, never shipped: its programs link the sanitizers' runtimes and
# more, and go without fortification, which lintian's infos would name.
sanitized=${KQ_SANITIZED:-0}
cmake=${CMAKE:-cmake}
cpack=${CPACK:-cpack}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kq-package-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# Nothing here needs a display: kq answers --version without one.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Runs a step quietly; on failure shows what it printed.
step() {
  local what=$1
  shift
  "$@" >"$scratch/step.log" 2>&1 || {
    cat "$scratch/step.log" >&2
    fail "$what"
  }
}

command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup installs it)"

expected=()
for p in "${programs[@]}"; do expected+=("bin/$p" "share/man/man1/$p.1"); done
expected+=(share/applications/kq.desktop
  share/icons/hicolor/scalable/apps/kq.svg
  share/icons/hicolor/48x48/apps/kq.png
  share/icons/hicolor/256x256/apps/kq.png
  share/doc/kq/copyright)
want=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
# The package has its manual pages gzipped, and a changelog.
packaged=("${expected[@]/%.1/.1.gz}" share/doc/kq/changelog.gz)

# The programs start from where they were put.
check_programs() {
  local bin=$1
  [ "$("$bin/kq" --version)" = "kq $KQ_VERSION" ] || fail "$bin/kq --version"
  for p in "${programs[@]}"; do
    "$bin/$p" --help >/dev/null 2>&1 || fail "$bin/$p --help"
  done
}

# cmake --install: exactly these files.
prefix=$scratch/prefix
step "cmake --install" "$cmake" --install "$build" --prefix "$prefix"
got=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$got" = "$want" ] || fail "installed files differ (- expected, + installed):
$(diff <(echo "$want") <(echo "$got") | grep '^[<>]' | sed 's/^</-/; s/^>/+/')"
check_programs "$prefix/bin"

# Each manual page tells every option its program's --help lists.
for p in "${programs[@]}"; do
  page=$prefix/share/man/man1/$p.1
  options=$("$prefix/bin/$p" --help | grep -oE '^ +(-[a-zA-Z], )?--[a-z][a-z-]*' | sed 's/.*--//')
  [ -n "$options" ] || fail "$p --help lists no options"
  for option in $options; do
    grep -qF -- "\-\-${option//-/\\-}" "$page" || fail "$p.1 does not tell --$option"
  done
done

# The desktop entry starts an installed program and names the installed icon.
entry=$prefix/share/applications/kq.desktop
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(head -n 1 "$entry")" = "[Desktop Entry]" ] || fail "kq.desktop: no [Desktop Entry] group"
[ "$(key Type)" = Application ] || fail "kq.desktop: Type"
[ -n "$(key Name)" ] || fail "kq.desktop: Name"
# An English name and comment (ASCII), and a Chinese one of each.
for k in Name Comment; do
  [ -n "$(key "$k")" ] || fail "kq.desktop: $k"
  key "$k" | LC_ALL=C grep -q '[^ -~]' && fail "kq.desktop: $k is not English"
  key "$k\\[zh_CN\\]" | LC_ALL=C grep -q '[^ -~]' || fail "kq.desktop: $k[zh_CN] is not Chinese"
done
exec_program=$(key Exec | cut -d' ' -f1)
[ -x "$prefix/bin/$exec_program" ] || fail "kq.desktop: Exec=$exec_program is not installed"
[ -f "$prefix/share/icons/hicolor/scalable/apps/$(key Icon).svg" ] ||
  fail "kq.desktop: Icon=$(key Icon) is not installed"
# Each PNG is as large as the folder it is in says.
python3 - "$prefix/share/icons/hicolor" <<'EOF' || fail "icon files"
import struct, sys, xml.dom.minidom
root = sys.argv[1]
xml.dom.minidom.parse(f"{root}/scalable/apps/kq.svg")
for size in (48, 256):
    with open(f"{root}/{size}x{size}/apps/kq.png", "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{size}: not a PNG"
    assert struct.unpack(">II", head[16:24]) == (size, size), f"{size}: wrong size"
EOF

# cpack -G DEB: the same files under /usr, and the libraries in Depends.
step "cpack -G DEB" "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package"
debs=("$scratch"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
for f in "${packaged[@]}"; do
  grep -qxF "./usr/$f" <<<"$contents" || fail "the package lacks /usr/$f"
done
depends=$(dpkg-deb --field "$deb" Depends)
for package in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 \
  libqcustomplot2.1-qt6 qt6-qpa-plugins; do
  grep -qE "(^|, |\| )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
# The copyright file names the licence of every library the shipped programs are linked with.
copyright=$prefix/share/doc/kq/copyright
if [ "$sanitized" != 1 ]; then
  for package in $(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$depends"); do
    grep -qw -- "$package" "$copyright" || fail "the copyright file does not name $package"
  done
fi

# Debian's own checks: errors, warnings and infos (among them the hardening of the programs).
fail_on=error,warning,info
[ "$sanitized" = 1 ] && fail_on=error,warning
lintian --allow-root --fail-on "$fail_on" --info "$deb" >"$scratch/lintian.log" 2>&1 || {
  cat "$scratch/lintian.log" >&2
  fail "lintian"
}
# apt takes the package as it is, every dependency met by what is installed here, where the
# programs were built and run.
step "apt-get --simulate install" apt-get --simulate --no-install-recommends \
  -o Debug::NoLocking=1 install "$deb"
others=$(grep '^Inst ' "$scratch/step.log" | awk '$2 != "kq" {print $2}' | tr '\n' ' ')
[ -z "$others" ] || fail "apt would install more than kq: $others"

# What the package holds runs: the stripped programs, unpacked as dpkg would place them.
step "dpkg-deb --extract" dpkg-deb --extract "$deb" "$scratch/unpacked"
check_programs "$scratch/unpacked/usr/bin"
# Its changelog's newest entry is the version it is.
zcat "$scratch/unpacked/usr/share/doc/kq/changelog.gz" >"$scratch/changelog"
logged=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)
[ "$logged" = "$(dpkg-deb --field "$deb" Version)" ] ||
  fail "the changelog's newest entry is $logged, the package $(dpkg-deb --field "$deb" Version)"

# dpkg itself installs it into a scratch root, whose own database lacks the dependencies.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
step "dpkg --root -i" dpkg --force-not-root --force-depends --root="$root" --log=/dev/null -i "$deb"
dpkg --root="$root" --status kq | grep -qx 'Status: install ok installed' || fail "dpkg --status kq"
for f in "${packaged[@]}"; do [ -e "$root/usr/$f" ] || fail "dpkg put no /usr/$f"; done
echo "install layout and package OK: $(basename "$deb")"
