#!/usr/bin/env bash
# Fails when a layer includes a header of a layer above it. Every quoted include of ours
# names its layer as the first folder of its path.
# Usage: check_layers.sh SOURCE_DIR
set -euo pipefail
root=$1

# layer: the layers it may include besides itself
declare -A allowed=(
    [core]=""
    [controls]="core"
    [dde]="core"
    [recording]="core"
    [app]="core controls dde recording"
    [tools]="core dde recording"
)

status=0
for layer in "${!allowed[@]}"; do
    [ -d "$root/$layer" ] || { echo "missing layer folder: $layer"; status=1; continue; }
    while IFS= read -r hit; do
        file=${hit%%:*}
        rest=${hit#*:}
        line=${rest%%:*}
        target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${rest#*:}")
        first=${target%%/*}
        # Includes without a folder are the file's own neighbours or generated headers.
        [ "$first" = "$target" ] && continue
        [ "$first" = "$layer" ] && continue
        case " ${allowed[$layer]} " in *" $first "*) continue ;; esac
        echo "$file:$line: layer '$layer' includes '$target'"
        status=1
    done < <(grep -rnE '^\s*#\s*include\s+"' "$root/$layer" --include='*.h' --include='*.cpp' || true)
done
[ $status -eq 0 ] && echo "layers are in order"
exit $status
