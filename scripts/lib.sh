# Shared steps of scripts/run and scripts/test: install what is missing, build the front end
# and the C++ program. Sourced, not run.
set -euo pipefail

KESTO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KESTO_BUILD="${KESTO_BUILD_DIR:-$KESTO_ROOT/build}"

# Debian packages the build, the program and the tests need.
KESTO_BUILD_PACKAGES=(
  build-essential cmake pkg-config git ca-certificates
  libsqlite3-dev nlohmann-json3-dev libcurl4-openssl-dev libcpp-httplib-dev libsoup-3.0-dev
  libpoppler-cpp-dev libpcre2-dev libre2-dev libicu-dev libsodium-dev libsecret-1-dev libseccomp-dev
  libwebkit2gtk-4.1-dev libpugixml-dev libcsv-dev zlib1g-dev libgtest-dev libgmock-dev
  libbenchmark-dev libcairo2-dev
)
KESTO_RUN_PACKAGES=(xdg-utils gnome-keyring dbus dbus-x11)
KESTO_TEST_PACKAGES=(xvfb xauth chromium libsecret-tools qpdf poppler-utils minisign sqlite3 fonts-dejavu-core desktop-file-utils appstream dpkg-dev binutils)
# Only scripts/fault-inject: the database checks and the held renames.
KESTO_FAULT_PACKAGES=(sqlite3 strace)
# Only scripts/fuzz: libFuzzer and the sanitizers come with clang.
KESTO_FUZZ_PACKAGES=(clang llvm libclang-rt-14-dev)

log() { printf '\033[1;32m==>\033[0m %s\n' "$*" >&2; }

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages given that are not installed yet.
ensure_packages() {
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    log "Installing ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Node.js 20 or newer with npm, for the front end.
ensure_node() {
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    ensure_packages nodejs npm
  fi
  local major
  major="$(node -p 'process.versions.node.split(".")[0]')"
  if [ "$major" -lt 20 ]; then
    echo "Kesto's front end needs Node.js 20 or newer; this machine has $(node --version)." >&2
    exit 1
  fi
}

build_ui() {
  ensure_node
  log "Building the front end"
  cd "$KESTO_ROOT/ui"
  # Reinstall only when the lock file changed since the last install.
  if [ ! -f node_modules/.package-lock.json ] || ! cmp -s package-lock.json node_modules/.kesto-lock; then
    npm ci --no-audit --no-fund
    cp package-lock.json node_modules/.kesto-lock
  fi
  npm run --silent build
  cd "$KESTO_ROOT"
}

build_cpp() {
  log "Building Kesto"
  cmake -S "$KESTO_ROOT" -B "$KESTO_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$KESTO_BUILD" -j"$(nproc)"
}

# Gives the tests their own home for the rest of the script, so nothing touches the user's
# keyring or data; the folder goes away on exit.
use_test_home() {
  KESTO_TEST_HOME="$(mktemp -d)"
  trap 'rm -rf "$KESTO_TEST_HOME"' EXIT
  export HOME="$KESTO_TEST_HOME" XDG_DATA_HOME="$KESTO_TEST_HOME/.local/share"
  export XDG_CONFIG_HOME="$KESTO_TEST_HOME/.config" XDG_CACHE_HOME="$KESTO_TEST_HOME/.cache"
  export XDG_RUNTIME_DIR="$KESTO_TEST_HOME/run"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

# Runs a command in a private session bus with an unlocked keyring: a real Secret Service for
# the key store.
with_test_keyring() {
  dbus-run-session -- sh -c 'printf pw | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null; exec "$@"' \
    kesto-test "$@"
}
