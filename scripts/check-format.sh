#!/usr/bin/env bash
# Checks every C++ file of the project against .clang-format, that no include
# climbs out of its folder with "../", and that no file of a layer names a
# layer above it (the build refuses such an include in a source file; this
# finds it in a header too). Names what is off and fails.
# To bring a file in line: clang-format -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}
[ -n "$format" ] || { echo "clang-format is not installed (scripts/setup.sh installs it)" >&2; exit 1; }

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests bench tools -name '*.cpp' -o -name '*.h')
fi

status=0
"$format" --dry-run --Werror "${files[@]}" || status=1
if grep -n '#include "\.\./' "${files[@]}"; then
  echo "an include names the path of its layer (\"support/...\"), never a relative one" >&2
  status=1
fi

# The archiver's own headers are named by their path from archiver/, so that
# an include says which folder it reaches into (the host's header is the
# program's, found on its own include path).
if grep -rnE '#include "[^/"]+"' archiver | grep -v '#include "archiver_host.h"'; then
  echo "an archiver include names its path from archiver/ (\"sevenzip/header.h\")" >&2
  status=1
fi

# Each layer and the include paths it may use.
declare -A allowed=(
  [src/base]='base/'
  [src/platform]='base/|platform/'
  [src/support]='base/|platform/|support/'
  [src/app/common]='base/|platform/|support/|app/common/'
  [src/resolvers]='base/|platform/|support/|app/common/|resolvers/'
  [src/app/engine]='base/|platform/|support/|app/common/|app/engine/'
  [src/app/ui]='base/|platform/|support/|app/common/|resolvers/|app/engine/|app/ui/'
  [src/app/install]='base/|platform/|support/|app/common/|resolvers/|app/engine/|app/ui/|app/install/'
  [src/app/startup]='base/|platform/|support/|app/common/|resolvers/|app/engine/|app/ui/|app/install/|app/startup/'
)
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  if grep -rnE '#include "' "$folder" | grep -vE "#include \"(${allowed[$folder]})"; then
    echo "a file of $folder includes a layer above its own" >&2
    status=1
  fi
done
exit $status
