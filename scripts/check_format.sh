#!/usr/bin/env bash
# Fails when a C++ file of the tree does not follow .clang-format. The whole
# tree is kept formatted, so checking every file also checks every file a
# change touches; it takes a few seconds. `check_format.sh --fix` formats them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tool=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$tool" ]; then
  echo "check_format: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P 4 "$tool" -i
  exit 0
fi
# One run over all files; each file out of format is named in an error line.
rc=0
out=$("$tool" --dry-run -Werror "${files[@]}" 2>&1) || rc=$?
if [ "$rc" -eq 0 ]; then
  echo "check_format: ${#files[@]} files follow .clang-format"
  exit 0
fi
mapfile -t bad < <(printf '%s\n' "$out" |
  sed -nE 's/^(.+):[0-9]+:[0-9]+: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#bad[@]} -eq 0 ]; then
  printf '%s\n' "$out" | head -20 >&2
  echo "check_format: clang-format failed (exit $rc)" >&2
  exit 1
fi
echo "check_format: ${#bad[@]} file(s) do not follow .clang-format (run scripts/check_format.sh --fix):" >&2
printf '  %s\n' "${bad[@]}" >&2
exit 1
