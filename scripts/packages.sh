# Debian packages the game and its tests need, and a helper that installs the missing ones.
# Sourced by scripts/play, scripts/test and scripts/package.

# OpenAL (openal-soft): the game's sound. toml++, stb, CLI11 and fmt: the level tool, which the
# build runs to make the shipped levels;
# help2man makes the tool's manual page from its help. The world board's server: cpp-httplib,
# nlohmann-json, SQLite, libpq and OpenSSL's hash for the player keys; libcurl for the tool's
# posts to a board.
game_packages=(cmake g++ make libglut-dev libglu1-mesa-dev libgl-dev libx11-dev libtomlplusplus-dev
  libstb-dev libcli11-dev libfmt-dev help2man libopenal-dev pkg-config libcpp-httplib-dev
  nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev libcurl4-openssl-dev)
# Tests: GoogleTest, Google Benchmark, the real game in Xvfb (xdotool, xwininfo from x11-utils,
# import from imagemagick, python3), strace for the ten-best table's failed reads and slow
# writes, clang and its libFuzzer runtime for the fuzzers, and the checks of an install's menu
# entry (desktop-file-validate), metainfo (appstreamcli) and manual pages (man, groff), and a
# FAT image (mkfs.vfat from dosfstools) mounted through FUSE (fusefat) for the first table on a
# USB stick. The board's server tests: a throwaway PostgreSQL cluster.
test_packages=(postgresql libgtest-dev libbenchmark-dev xvfb xdotool x11-utils imagemagick python3 strace
  clang libclang-rt-14-dev desktop-file-utils appstream man-db groff-base dosfstools fusefat)
# The web build and its tests: Emscripten, the X font the texts' glyphs come from and FreeType's
# Python binding that reads it, Chromium with its WebDriver and selenium to drive the page
# headless.
web_packages=(emscripten xfonts-75dpi python3-freetype chromium chromium-driver python3-selenium)
# The Debian package: dpkg-shlibdeps and dpkg-buildflags (dpkg-dev), lintian.
package_packages=(dpkg-dev file lintian)

# ensure_packages NAME...: installs what is missing with apt-get when run as root; otherwise
# names what to install and fails.
ensure_packages() {
  local missing=()
  local name
  for name in "$@"; do
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$name")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Missing packages; install them as root with:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    return 1
  fi
}
