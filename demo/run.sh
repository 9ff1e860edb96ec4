#!/usr/bin/env bash
# Demo: until the generator runs, show pelm's banner and usage screen.
set -euo pipefail
build=${1:-build}
"$build/pelm" || true
