#!/usr/bin/env bash
# Checks beyond the test suites, run by ./test.sh when this file is executable: the fuzz targets,
# built with clang and each run for 30 seconds on its seed corpus, all at once.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec "$here/../fuzz/run.sh" --seconds 30
