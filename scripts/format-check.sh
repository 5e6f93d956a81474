#!/usr/bin/env bash
# Checks that every C++ file in the repository is formatted as .clang-format
# says. Prints each file that is not, and fails if there is one; the fix is
#   clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
unformatted=()
while IFS= read -r -d '' file; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done < <(git ls-files -z '*.cpp' '*.h')

if [ "${#unformatted[@]}" -gt 0 ]; then
    echo "not formatted with clang-format (.clang-format):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "all C++ files formatted"
