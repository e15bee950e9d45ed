# Shared by scripts/run, scripts/test and scripts/bench: installs what a fresh machine lacks.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
NPROC="$(nproc 2>/dev/null || echo 2)"

PACKAGES=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
  libbenchmark-dev qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins dosfstools mtools
  grep xvfb xauth python3 nlohmann-json3-dev poppler-utils fonts-dejavu-core pkgconf libdsk4-dev
  libdsk-utils libarchive-dev libxcb1-dev zip gzip shared-mime-info openbox xdotool x11-utils)

ensure_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# configure_build DIR [cmake args...]: configures once, reconfigures only when asked by CMake.
configure_build() {
  local dir="$1"
  shift
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
  fi
}
