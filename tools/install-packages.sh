#!/usr/bin/env bash
# Installs what the build and its tests need, if any of it is missing: the
# Debian packages, then the browser test's driver (npm, from its lock file).
# Needs root (or sudo) only when a Debian package has to be installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(cmake ninja-build g++ clang libclang-rt-14-dev clang-tidy
          libgtest-dev libgmock-dev googletest libbenchmark-dev
          nlohmann-json3-dev libcli11-dev valgrind libz3-dev
          python3-jsonschema libssl-dev chromium)
# Node.js and npm: the machine's own when it has them (its npm may come with
# a nodejs package of another source, which Debian's npm would conflict with).
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get -o DPkg::Lock::Timeout=300 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=300 \
    install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser test's driver, exactly as its lock file pins it. Installed again
# only when the lock file has changed since, so that a re-run needs no network.
browser="$root/tools/workbench/tests/browser"
if ! cmp -s "$browser/package-lock.json" "$browser/node_modules/.installed-lock.json"; then
  echo "installing the browser test's node modules (npm ci)" >&2
  (cd "$browser" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$browser/package-lock.json" "$browser/node_modules/.installed-lock.json"
fi
