#!/usr/bin/env bash
# Installs and builds everything Gralbex needs on Debian 12. Safe to run again: a second
# run finds its cached build and finishes in seconds.
#
#  - Debian packages (apt, non-interactive, no recommends), zenity among them for the
#    program's file dialog.
#  - SDL3 (shared), sljit (static) and ymfm (static), built from Debian's trixie source
#    packages into a prefix under the cache folder ($GRALBEX_CACHE, default
#    /var/cache/gralbex-deps). The prefix is keyed by the chosen source versions, this
#    script's hash and the compiler version, and counts only once fully built.
#    (As another user than root the cache folder is ~/.cache/gralbex-deps.)
#  - The Barlow Condensed fonts (npm package) into assets/fonts/.
#
# Environment: GRALBEX_CACHE (cache folder), GRALBEX_JOBS (parallel compile jobs),
# GRALBEX_DEBIAN_URI (Debian archive for the source packages; default: this machine's own).
#
# Progress goes to standard error. The prefix goes to standard output (its only line) and
# into the file .deps-prefix at the top of the tree, where the CMake build finds it.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SELF="$ROOT/scripts/setup.sh"
JOBS=${GRALBEX_JOBS:-$(nproc)}
FONT_PACKAGE="@expo-google-fonts/barlow-condensed"
FONT_VERSION="0.4.1"

# The compiler structure of sljit changes with these; library and project must agree.
SLJIT_DEBUG=0
SLJIT_VERBOSE=0
SLJIT_ARGUMENT_CHECKS=1

APT_PACKAGES=(
    build-essential cmake ninja-build pkgconf xz-utils zlib1g-dev libfreetype-dev libstb-dev
    # The decoders of replacement pictures (PNG and JPEG).
    libpng-dev libjpeg62-turbo-dev
    libgtest-dev libbenchmark-dev
    libx11-dev libxext-dev libxcursor-dev libxi-dev libxfixes-dev libxrandr-dev libxrender-dev
    libxss-dev libwayland-dev libxkbcommon-dev libegl-dev libdecor-0-dev libgl-dev
    libasound2-dev libpulse-dev libpipewire-0.3-dev libudev-dev libdbus-1-dev
    xvfb xauth
    # Tools that tests use at run time: a 68000 assembler, a Z80 assembler, window input.
    binutils-m68k-linux-gnu z80asm xdotool
    # The program's open-file dialog for the ROM set (SDL's backend on X11 and Wayland).
    zenity
)

say() { echo "setup: $*" >&2; }
# die MESSAGE [WHAT-TO-DO [LOG-FILE]]: the end of the log file is shown too.
die() {
    if [ -n "${3:-}" ] && [ -s "$3" ]; then
        echo "setup: the end of $3:" >&2
        tail -n 25 "$3" | sed 's/^/    /' >&2
    fi
    echo "setup: FAILED: $1" >&2
    [ -z "${2:-}" ] || echo "setup: what to do: $2" >&2
    exit 1
}
trap 'die "command \"$BASH_COMMAND\" ended with status $? (line $LINENO)" "read the messages above; fix the cause and run scripts/setup.sh again"' ERR

as_root() {
    if [ "$(id -u)" = 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        die "need root rights to run: $*" "run scripts/setup.sh as root (or install sudo)"
    fi
}

# The last error and warning lines apt printed into a log, joined on one line ("see above"
# when it printed none).
apt_errors() {
    local lines
    lines=$(grep -E '^(E|W|Err):' "$1" | tail -n 3 | tr '\n' ' ' | sed 's/ *$//')
    echo "${lines:-no error line from apt (see above)}"
}

# shellcheck source=scripts/apt_advice.sh
. "$ROOT/scripts/apt_advice.sh"

# ---------------------------------------------------------------- cache folder and lock
if [ -n "${GRALBEX_CACHE:-}" ]; then
    CACHE=$GRALBEX_CACHE
elif [ "$(id -u)" = 0 ]; then
    CACHE=/var/cache/gralbex-deps
else
    CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/gralbex-deps
fi
if ! mkdir -p "$CACHE" 2>/dev/null || [ ! -w "$CACHE" ]; then
    die "cannot write to the cache folder $CACHE" \
        "run as root, or choose a writable folder: GRALBEX_CACHE=\$HOME/.cache/gralbex-deps scripts/setup.sh"
fi
exec 9>"$CACHE/.lock"
if ! flock -w 3600 9; then
    die "another scripts/setup.sh has held $CACHE/.lock for an hour" "stop the other set-up and run this again"
fi

# ---------------------------------------------------------------- Debian packages
missing=()
want=("${APT_PACKAGES[@]}")
font_dir="$CACHE/fonts-barlow-condensed-$FONT_VERSION"
if [ ! -e "$font_dir/.complete" ] && ! command -v npm >/dev/null; then
    want+=(npm)
fi
for p in "${want[@]}"; do
    if [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null)" != "ii " ]; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing Debian packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt_log=$(mktemp "${TMPDIR:-/tmp}/gralbex-apt.XXXXXX")
    as_root apt-get update -q -o DPkg::Lock::Timeout=900 2>&1 | tee "$apt_log" >&2 ||
        die "apt-get update failed: $(apt_errors "$apt_log")" \
            "$(apt_advice "$apt_log" "check the network and the sources in /etc/apt")"
    as_root apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=900 "${missing[@]}" 2>&1 |
        tee "$apt_log" >&2 ||
        die "apt-get install failed for ${missing[*]}: $(apt_errors "$apt_log")" \
            "$(apt_advice "$apt_log" "read the messages above (network, disk space, held packages)")"
    rm -f "$apt_log"
fi

# ---------------------------------------------------------------- private apt for sources
# The machine's own archive URI, read from its apt sources (deb822 or one-line format).
archive_uri() {
    local f uri
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        uri=$(awk 'tolower($1)=="uris:" { u=$2 } tolower($1)=="suites:" && u!="" && $0 ~ /bookworm( |$)/ { print u; exit }
                   /^$/ { u="" }' "$f")
        if [ -n "$uri" ]; then echo "$uri"; return; fi
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$f" ] || continue
        uri=$(awk '$1=="deb" { i=2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                   if ($(i+1)=="bookworm") { print $i; exit } }' "$f")
        if [ -n "$uri" ]; then echo "$uri"; return; fi
    done
}

APT_DIR="$CACHE/apt"
mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
uri=${GRALBEX_DEBIAN_URI:-$(archive_uri)}
[ -n "$uri" ] || die "found no Debian bookworm archive in /etc/apt/sources.list*" \
    "add the bookworm sources of this machine's Debian archive to /etc/apt, then run scripts/setup.sh again"
printf 'deb-src %s trixie main\ndeb-src %s bookworm main\n' "$uri" "$uri" >"$APT_DIR/sources.list"
APT_OPTS=(-o "Dir::Etc::SourceList=$APT_DIR/sources.list" -o Dir::Etc::SourceParts=/nonexistent
          -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR/cache"
          -o Acquire::Retries=1 -o Acquire::http::Timeout=20 -o Acquire::https::Timeout=20)

online=1
if ! apt-get "${APT_OPTS[@]}" update -q >"$APT_DIR/update.log" 2>&1 || grep -q '^\(E\|W\): Failed' "$APT_DIR/update.log"; then
    online=0
    say "apt could not read the Debian archive $uri: $(apt_errors "$APT_DIR/update.log") (the whole log: $APT_DIR/update.log)"
fi

# Newest version of a source package in the private index ("" when none).
newest_source() {
    local best="" v
    for v in $(apt-cache "${APT_OPTS[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2 }'); do
        if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
    done
    echo "$best"
}
upstream_of() { local v=${1#*:}; echo "${v%-*}"; }

CC_ID="$(${CC:-cc} --version | head -n1) / $(${CXX:-c++} --version | head -n1)"
SELF_HASH=$(sha256sum "$SELF" | cut -c1-16)

SDL_V=$(newest_source libsdl3)
PCRE_V=$(newest_source pcre2)
FURNACE_V=$(newest_source furnace)
if [ -z "$SDL_V" ] || [ -z "$PCRE_V" ] || [ -z "$FURNACE_V" ]; then
    # No usable index: any complete prefix made by this very script and compiler will do.
    PREFIX=""
    for m in $(ls -1dt "$CACHE"/prefix-*/.complete 2>/dev/null); do
        d=$(dirname "$m")
        if grep -qxF "script=$SELF_HASH" "$d/manifest.txt" && grep -qxF "compiler=$CC_ID" "$d/manifest.txt"; then
            PREFIX=$d
            break
        fi
    done
    [ -n "$PREFIX" ] || die "the source index for libsdl3, pcre2 and furnace is unavailable and no complete cached build exists" \
        "fix what apt reported above for $uri (network, proxy, sources), then run scripts/setup.sh again"
    say "archive not read: using the complete cached build $PREFIX"
else
    dpkg --compare-versions "$(upstream_of "$SDL_V")" ge 3.2 ||
        die "the archive offers libsdl3 $SDL_V only; 3.2 or later is needed" "check that $uri serves trixie sources"
    dpkg --compare-versions "$(upstream_of "$PCRE_V")" ge 10.46 ||
        die "the archive offers pcre2 $PCRE_V only; 10.46 or later is needed (for sljit)" "check that $uri serves trixie sources"
    KEY_TEXT="libsdl3=$SDL_V
pcre2=$PCRE_V
furnace=$FURNACE_V
script=$SELF_HASH
compiler=$CC_ID"
    KEY=$(printf '%s\n' "$KEY_TEXT" | sha256sum | cut -c1-16)
    PREFIX="$CACHE/prefix-$KEY"
    if [ -e "$PREFIX/.complete" ]; then
        if [ $online = 1 ]; then say "cache hit: $PREFIX"; else say "archive not read: using the complete cached build $PREFIX"; fi
    fi
fi

# ---------------------------------------------------------------- building the prefix
# Downloads a source package into the cache (kept for later builds) and prints its orig
# tarball. Some .dsc or diff files may be missing on the archive: the tarball counts (apt
# checks its hash, and replaces a damaged copy while the archive can be reached).
fetch_source() {
    local pkg=$1 ver=$2 dl="$CACHE/sources/$1" tarball
    mkdir -p "$dl"
    tarball=$(find "$dl" -maxdepth 1 -name "${pkg}_$(upstream_of "$ver").orig.tar.*" | head -n1)
    if [ -z "$tarball" ] || [ $online = 1 ]; then
        say "getting the source of $pkg $ver"
        (cd "$dl" && apt-get "${APT_OPTS[@]}" source --download-only "$pkg=$ver" >"$dl/download.log" 2>&1) || true
        tarball=$(find "$dl" -maxdepth 1 -name "${pkg}_$(upstream_of "$ver").orig.tar.*" | head -n1)
    fi
    [ -n "$tarball" ] || die "could not download the source package $pkg $ver (see $dl/download.log)" \
        "make the Debian archive $uri reachable, then run scripts/setup.sh again" "$dl/download.log"
    echo "$tarball"
}

# Unpacks the members of a tarball below the given path pattern; prints the folder found.
unpack() {
    local tarball=$1 dest=$2 pattern=$3
    mkdir -p "$dest"
    tar -xf "$tarball" -C "$dest" --wildcards "*/$pattern/*" ||
        die "could not unpack $pattern from $tarball" "delete $tarball and run scripts/setup.sh again"
    find "$dest" -type d -path "*/$pattern" | head -n1
}

build_sdl3() {
    local tarball src
    tarball=$(fetch_source libsdl3 "$SDL_V")
    mkdir -p "$WORK/sdl"
    tar -xf "$tarball" -C "$WORK/sdl" || die "could not unpack $tarball" "delete it and run scripts/setup.sh again"
    src=$(dirname "$(find "$WORK/sdl" -maxdepth 2 -name CMakeLists.txt | head -n1)")
    say "building SDL3 $SDL_V (shared)"
    cmake -S "$src" -B "$WORK/sdl-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib \
        -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_TESTS=OFF \
        -DSDL_EXAMPLES=OFF -DSDL_INSTALL_DOCS=OFF -DSDL_GPU=OFF -DSDL_VULKAN=OFF -DSDL_CAMERA=OFF \
        -DSDL_X11=ON -DSDL_WAYLAND=ON -DSDL_OFFSCREEN=ON -DSDL_DUMMYVIDEO=ON \
        -DSDL_PIPEWIRE=ON -DSDL_PULSEAUDIO=ON -DSDL_ALSA=ON -DSDL_DISKAUDIO=ON -DSDL_DUMMYAUDIO=ON \
        -DSDL_HIDAPI=ON -DSDL_LIBUDEV=ON -DSDL_DBUS=ON >"$WORK/sdl-configure.log" 2>&1 ||
        die "configuring SDL3 failed (see $WORK/sdl-configure.log)" \
            "install what the log says is missing, then run scripts/setup.sh again" "$WORK/sdl-configure.log"
    ninja -C "$WORK/sdl-build" -j "$JOBS" install >"$WORK/sdl-build.log" 2>&1 ||
        die "building SDL3 failed (see $WORK/sdl-build.log)" \
            "fix the cause shown in the log, then run scripts/setup.sh again" "$WORK/sdl-build.log"
    install -Dm644 "$src/LICENSE.txt" "$PREFIX/share/licenses/SDL3/LICENSE.txt"
}

build_sljit() {
    local tarball src cfg
    tarball=$(fetch_source pcre2 "$PCRE_V")
    src=$(unpack "$tarball" "$WORK/pcre2" deps/sljit/sljit_src)
    [ -n "$src" ] && [ -e "$src/sljitLir.c" ] ||
        die "pcre2 $PCRE_V holds no deps/sljit/sljit_src/sljitLir.c" "report this: the sljit source moved inside pcre2"
    grep -q 'define SLJIT_ENTER_FLOAT' "$src/sljitLir.h" ||
        die "the sljit in pcre2 $PCRE_V lacks SLJIT_ENTER_FLOAT (an older sljit API)" \
            "the archive must offer pcre2 10.46 or later; check that $uri serves trixie sources"
    say "building sljit from pcre2 $PCRE_V (static)"
    # Fix the layout-affecting options inside the config header itself.
    cfg="$src/sljitConfig.h"
    awk -v d="$SLJIT_DEBUG" -v v="$SLJIT_VERBOSE" -v a="$SLJIT_ARGUMENT_CHECKS" '
        { print }
        /^#define SLJIT_CONFIG_H_/ && !done {
            print ""
            print "/* Fixed when this copy of the library was built: the compiler structure depends on them. */"
            n = split("SLJIT_DEBUG SLJIT_VERBOSE SLJIT_ARGUMENT_CHECKS", names, " ")
            vals[1] = d; vals[2] = v; vals[3] = a
            for (i = 1; i <= n; i++) {
                printf "#if defined %s && %s != %s\n", names[i], names[i], vals[i]
                printf "#error \"this sljit was built with %s=%s\"\n", names[i], vals[i]
                printf "#endif\n#undef %s\n#define %s %s\n", names[i], names[i], vals[i]
            }
            done = 1
        }' "$cfg" >"$cfg.new"
    mv "$cfg.new" "$cfg"
    grep -q "^#define SLJIT_DEBUG $SLJIT_DEBUG" "$cfg" || die "could not fix the options in $cfg" "report this: sljitConfig.h changed its form"
    mkdir -p "$PREFIX/include/sljit" "$PREFIX/lib"
    ${CC:-cc} -O2 -fPIC -Wno-unused -c "$src/sljitLir.c" -o "$WORK/sljitLir.o" 2>"$WORK/sljit-build.log" ||
        die "compiling sljit failed (see $WORK/sljit-build.log)" \
            "fix the cause shown in the log, then run scripts/setup.sh again" "$WORK/sljit-build.log"
    ar rcs "$PREFIX/lib/libsljit.a" "$WORK/sljitLir.o"
    cp "$src"/sljitLir.h "$src"/sljitConfig.h "$src"/sljitConfigCPU.h "$src"/sljitConfigInternal.h "$PREFIX/include/sljit/"
}

build_ymfm() {
    local tarball src f
    tarball=$(fetch_source furnace "$FURNACE_V")
    src=$(unpack "$tarball" "$WORK/furnace" src/engine/platform/sound/ymfm)
    [ -n "$src" ] && [ -e "$src/ymfm_opn.h" ] ||
        die "furnace $FURNACE_V holds no src/engine/platform/sound/ymfm/ymfm_opn.h" "report this: ymfm moved inside furnace"
    say "building ymfm from furnace $FURNACE_V (static)"
    mkdir -p "$WORK/ymfm-obj" "$PREFIX/include/ymfm" "$PREFIX/lib"
    for f in "$src"/*.cpp; do
        ${CXX:-c++} -std=c++17 -O2 -fPIC -w -c "$f" -o "$WORK/ymfm-obj/$(basename "${f%.cpp}").o" 2>>"$WORK/ymfm-build.log" &
        while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
    done
    wait
    [ "$(ls "$WORK/ymfm-obj" | wc -l)" = "$(ls "$src"/*.cpp | wc -l)" ] ||
        die "compiling ymfm failed (see $WORK/ymfm-build.log)" \
            "fix the cause shown in the log, then run scripts/setup.sh again" "$WORK/ymfm-build.log"
    ar rcs "$PREFIX/lib/libymfm.a" "$WORK"/ymfm-obj/*.o
    cp "$src"/*.h "$src"/*.ipp "$PREFIX/include/ymfm/" 2>/dev/null || cp "$src"/*.h "$PREFIX/include/ymfm/"
    [ ! -e "$src/LICENSE" ] || install -Dm644 "$src/LICENSE" "$PREFIX/share/licenses/ymfm/LICENSE"
}

if [ ! -e "$PREFIX/.complete" ]; then
    start=$(date +%s)
    WORK="$CACHE/work-${KEY}"
    rm -rf "$PREFIX" "$WORK"
    mkdir -p "$PREFIX" "$WORK"
    build_sljit
    build_ymfm
    build_sdl3
    printf '%s\n' "$KEY_TEXT" >"$PREFIX/manifest.txt"
    touch "$PREFIX/.complete"
    rm -rf "$WORK"
    say "built SDL3, sljit and ymfm into $PREFIX in $(( $(date +%s) - start )) s"
fi

# ---------------------------------------------------------------- fonts
if [ ! -e "$font_dir/.complete" ]; then
    say "fetching the fonts ($FONT_PACKAGE $FONT_VERSION)"
    command -v npm >/dev/null || die "npm is missing" "install it (apt-get install npm), then run scripts/setup.sh again"
    rm -rf "$font_dir"
    mkdir -p "$font_dir/pack"
    (cd "$font_dir/pack" && npm pack "$FONT_PACKAGE@$FONT_VERSION" --cache "$CACHE/npm-cache" --loglevel=error >/dev/null 2>"$font_dir/npm.log") ||
        die "npm could not fetch $FONT_PACKAGE@$FONT_VERSION (see $font_dir/npm.log)" \
            "make the npm registry reachable (network, proxy, certificates), then run scripts/setup.sh again" "$font_dir/npm.log"
    tar -xzf "$font_dir"/pack/*.tgz -C "$font_dir/pack"
    p="$font_dir/pack/package"
    for pair in 500Medium:Medium 600SemiBold:SemiBold 700Bold_Italic:BoldItalic; do
        f="$p/${pair%%:*}/BarlowCondensed_${pair%%:*}.ttf"
        [ -s "$f" ] || die "the font package lacks $(basename "$f")" "report this: the package's layout changed"
        cp "$f" "$font_dir/BarlowCondensed-${pair##*:}.ttf"
    done
    [ -s "$p/LICENSE_FONT" ] || die "the font package lacks its licence text LICENSE_FONT" "report this: the package's layout changed"
    cp "$p/LICENSE_FONT" "$font_dir/OFL.txt"
    rm -rf "$font_dir/pack"
    touch "$font_dir/.complete"
fi
mkdir -p "$ROOT/assets/fonts"
for f in BarlowCondensed-Medium.ttf BarlowCondensed-SemiBold.ttf BarlowCondensed-BoldItalic.ttf OFL.txt; do
    cmp -s "$font_dir/$f" "$ROOT/assets/fonts/$f" || cp "$font_dir/$f" "$ROOT/assets/fonts/$f"
done

# ---------------------------------------------------------------- hand the prefix over
echo "$PREFIX" >"$ROOT/.deps-prefix"
say "dependencies ready: $PREFIX"
echo "$PREFIX"
