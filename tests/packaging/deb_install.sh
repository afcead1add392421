#!/bin/bash
# The Debian package of a release build: made by scripts/deb, passed by
# lintian without an error, its metainfo valid, every dependency it
# declares met on this machine; installed with dpkg into a scratch root,
# where the client answers --version, starts its server and lists its
# workspaces; removed again, leaving nothing behind.
# Skipped (77) when there is no release build to package (`make release`).
#
# Usage: deb_install.sh RELEASE_BUILD_DIR SCRATCH_DIR
set -u
build="$1"; scratch="$2"
here="$(cd "$(dirname "$0")" && pwd)"
if [ ! -x "$build/bin/lorv-updater" ] || [ ! -f "$build/share/man/man1/lorv.1" ]; then
    echo "deb: no release build in $build (make release); skipped"
    exit 77
fi
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
rm -rf "$scratch"
mkdir -p "$scratch/out"
deb="$("$here/../../scripts/deb" "$build" "$scratch/out")" || { echo "FAIL: scripts/deb"; echo "0 passed, 1 failed"; exit 1; }
echo "package: $deb ($(du -k "$deb" | cut -f1) KiB)"
case "$(basename "$deb")" in
    lorv_*_"$(dpkg --print-architecture)".deb) ;;
    *) fail "package name $(basename "$deb")" ;;
esac

if command -v lintian >/dev/null; then
    lintian --fail-on error --tag-display-limit 0 "$deb" >"$scratch/lintian.txt" 2>&1 || fail "lintian: $(grep '^E:' "$scratch/lintian.txt")"
    echo "lintian:"; sed 's/^/  /' "$scratch/lintian.txt"
else
    fail "lintian is not installed (scripts/setup installs it)"
fi

# What the package holds.
dpkg-deb -x "$deb" "$scratch/contents"
for f in usr/bin/lorv usr/bin/lorv-app usr/bin/lorv-server usr/bin/lorv-updater \
         usr/share/applications/lorv.desktop usr/share/icons/hicolor/scalable/apps/lorv.svg \
         usr/share/icons/hicolor/48x48/apps/lorv.png usr/share/metainfo/org.lorv.Lorv.metainfo.xml \
         usr/share/man/man1/lorv.1.gz usr/share/man/man1/lorv-server.1.gz usr/share/man/man1/lorv-app.1.gz \
         usr/share/man/man1/lorv-updater.1.gz \
         usr/share/bash-completion/completions/lorv usr/share/zsh/vendor-completions/_lorv \
         usr/share/fish/vendor_completions.d/lorv.fish usr/share/doc/lorv/copyright \
         usr/share/doc/lorv/changelog.gz usr/share/lorv/packaged-by; do
    [ -f "$scratch/contents/$f" ] || fail "the package has no $f"
done
appstreamcli validate --no-net "$scratch/contents/usr/share/metainfo/org.lorv.Lorv.metainfo.xml" >"$scratch/appstream.txt" 2>&1 \
    || fail "appstreamcli: $(cat "$scratch/appstream.txt")"

# Every dependency declared, met here (one alternative of each, at its version).
depends="$(dpkg-deb -f "$deb" Depends)"
recommends="$(dpkg-deb -f "$deb" Recommends)"
echo "Depends: $depends"
echo "Recommends: $recommends"
for want in qt6-wayland xdg-utils openssh-client; do
    case ", $recommends," in *", $want,"*) ;; *) fail "$want is not recommended" ;; esac
done
case "$depends" in *libc6*) ;; *) fail "Depends lacks the C library: $depends" ;; esac
# dpkg's own reading of the field: versions, alternatives and packages that
# provide a virtual name (libspdlog1.10 provides libspdlog1.10-fmt9).
printf 'Source: lorv\n\nPackage: lorv\nArchitecture: any\n' >"$scratch/control"
dpkg-checkbuilddeps -d "$depends" "$scratch/control" >"$scratch/deps.txt" 2>&1 \
    || fail "dependencies not met here: $(cat "$scratch/deps.txt")"

# Installed into a scratch root by dpkg (its dependencies are the checks above).
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null -i "$deb" >"$scratch/dpkg.txt" 2>&1 \
    || fail "dpkg -i: $(cat "$scratch/dpkg.txt")"
home="$scratch/home"; mkdir -p "$home"
export HOME="$home" LORV_CONFIG_DIR="$scratch/config"
unset LORV_PANE LORV_WS LORV_APP LORV_SERVER_EXE LORV_CONTROL_SOCK
mkdir -p "$LORV_CONFIG_DIR"
lorv="$root/usr/bin/lorv"
version="$("$lorv" --version)" || fail "lorv --version"
[ "$version" = "lorv $(dpkg-deb -f "$deb" Version)" ] || fail "lorv --version said: $version"
"$lorv" server start >"$scratch/start.txt" 2>&1 || fail "lorv server start: $(cat "$scratch/start.txt")"
ls_out="$("$lorv" ls 2>&1)" || fail "lorv ls: $ls_out"
echo "lorv ls: $ls_out"
"$lorv" server stop >/dev/null 2>&1 || fail "lorv server stop"
MANPAGER=cat man -l "$root/usr/share/man/man1/lorv.1.gz" 2>/dev/null | grep -q "lorv ws rename" || fail "man lorv shows no ws rename"

dpkg --root="$root" --force-script-chrootless --log=/dev/null -r lorv >"$scratch/remove.txt" 2>&1 \
    || fail "dpkg -r: $(cat "$scratch/remove.txt")"
left="$(cd "$root" && find . -path ./var/lib/dpkg -prune -o \( -type f -o -type l \) -print)"
[ -z "$left" ] || fail "dpkg -r left: $left"
dirs="$(cd "$root" && find . -path ./var -prune -o -mindepth 1 -type d -print)"
[ -z "$dirs" ] || fail "dpkg -r left folders: $dirs"

if [ "$fails" -eq 0 ]; then rm -rf "$scratch"; echo "1 passed, 0 failed"; exit 0; fi
echo "0 passed, $fails failed"
exit 1
