# Installs the Debian packages the build and the tests need, when they are missing.
# Sourced by run.sh and test.sh: `ensure_packages PKG...`.

ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}" >&2
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "error: these Debian packages are needed and I cannot install them without root: ${missing[*]}" >&2
      echo "       run as root, or: apt-get install ${missing[*]}" >&2
      return 1
    fi
  fi
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "error: apt-get not found; please install: ${missing[*]}" >&2
    return 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null 2>&1; then
    "${sudo[@]}" apt-get update -qq >/dev/null 2>&1 || true
    if ! "${sudo[@]}" apt-get install -y -qq "${missing[@]}"; then
      echo "error: could not install: ${missing[*]}" >&2
      return 1
    fi
  fi
}

# What building kova needs.
KOVA_BUILD_PACKAGES=(cmake make g++ pkg-config libncurses-dev)
# What the tests add: GoogleTest, libvterm for the terminal tests, tmux and locales for the
# end-to-end runs, Google Benchmark, clang for the fuzz targets, groff for the manual page check.
KOVA_TEST_PACKAGES=(libgtest-dev libvterm-dev libbenchmark-dev clang libclang-rt-dev groff-base dpkg-dev file)
