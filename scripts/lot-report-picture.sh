#!/usr/bin/env bash
# Draws docs/lot-report.png, the guide's picture of a lot report: a lot made
# from the bundled example (a good unit, one whose image is inaccurate, one
# missing its CRT, one skipped), converted by the built morbelt-batch with
# --report, and the report rendered by headless Chromium, as the browser test
# renders it.
#
#   scripts/lot-report-picture.sh [BUILD_DIR]     (default build/default)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/default}"
batch="$build/src/batch_command/morbelt-batch"
chromium="${MORBELT_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}"
if [ ! -x "$batch" ] || [ -z "$chromium" ]; then
    echo "needs $batch (cmake --workflow --preset default) and chromium" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lot="$work/lot7"
mkdir "$lot"
cp "$root/examples/PT4471.CRF" "$lot/PT4471.CRF"
cp "$root/examples/PT4471.CRT" "$lot/PT4471.CRT"
# PC[3][3] (CRF line 27) 30 instead of -0.00000009: a saturated coefficient.
sed '27s/.*/30/' "$root/examples/PT4471.CRF" >"$lot/PT4472.CRF"
cp "$root/examples/PT4471.CRT" "$lot/PT4472.CRT"
cp "$root/examples/PT4471.CRF" "$lot/PT4473.CRF"
cp "$root/examples/PT4471.CRF" "$lot/PT4474.v2.CRF"
cp "$root/examples/PT4471.CRT" "$lot/PT4474.v2.CRT"

(cd "$work" && "$batch" --lot 2026-W51-7 --manifest lot7.csv --report lot7.html lot7) || true

flags=(--headless --disable-gpu --no-first-run --disable-background-networking
    --disable-component-update --disable-sync --hide-scrollbars
    "--user-data-dir=$work/profile")
if [ "$(id -u)" -eq 0 ]; then
    flags+=(--no-sandbox) # its sandbox cannot start as root
fi
"$chromium" "${flags[@]}" --window-size=1100,2060 "--screenshot=$root/docs/lot-report.png" \
    "file://$work/lot7.html" 2>/dev/null
echo "wrote docs/lot-report.png"
