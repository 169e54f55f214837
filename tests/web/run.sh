#!/bin/sh
# Runs a browser page's test, for ctest: page.test.mjs (Chromium) unless
# another test file is named, with the programs it needs.
#   run.sh TEST_DIR INSTALL_DIR [TEST_FILE [PROGRAM...]]
# Installs the drivers (puppeteer-core, selenium-webdriver) exactly as
# package-lock.json pins them into INSTALL_DIR first (npm ci, again only when
# the lock changed); they download no browser, and PUPPETEER_SKIP_DOWNLOAD makes sure of it. When
# npm cannot install it (no registry), the test is skipped (exit 77), unless
# AFTERGLOW_WEB_REQUIRED=1, as in CI. So is a test whose browser or driver
# is not installed.
set -eu
tests=$1
install=$2
file=${3:-page.test.mjs}
[ $# -gt 3 ] && shift 3 || set --
for program in "$@"; do
  if [ ! -x "$program" ] && ! command -v "$program" >/dev/null 2>&1; then
    echo "web test: $file needs $program, which is not installed"
    [ "${AFTERGLOW_WEB_REQUIRED:-0}" = 1 ] && exit 1
    exit 77
  fi
done
node=${AFTERGLOW_NODE:-node}
npm=${AFTERGLOW_NPM:-npm}

mkdir -p "$install"
if ! cmp -s "$tests/package-lock.json" "$install/package-lock.json" || [ ! -d "$install/node_modules/puppeteer-core" ]; then
  cp "$tests/package.json" "$tests/package-lock.json" "$install/"
  if ! (cd "$install" && PUPPETEER_SKIP_DOWNLOAD=1 "$npm" ci --no-audit --no-fund --loglevel=error >npm.log 2>&1); then
    rm -f "$install/package-lock.json"  # try again next time
    echo "web test: npm could not install the drivers (see $install/npm.log):"
    tail -3 "$install/npm.log"
    [ "${AFTERGLOW_WEB_REQUIRED:-0}" = 1 ] && exit 1
    exit 77
  fi
fi
if [ ! -f "$AFTERGLOW_PAGE" ]; then
  echo "web test: $AFTERGLOW_PAGE is not built"
  exit 1
fi
# Only the installed modules: none of Debian's (which emscripten needs on
# NODE_PATH) mix in.
unset NODE_PATH
export AFTERGLOW_NODE_MODULES="$install/node_modules"
exec "$node" --test --test-reporter=spec "$tests/$file"
