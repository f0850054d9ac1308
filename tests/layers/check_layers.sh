#!/usr/bin/env bash
# Fails when a layer includes a header of a layer it may not see. Every quoted include of
# ours names its layer by the folders its path starts with; the longest layer that
# matches is the one.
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
    [tools/common]="core"
    [tools/demo]="core dde tools/common"
    [tools/bridges/common]="core tools/common"
    [tools/bridges/mqtt]="core dde tools/common tools/bridges/common"
    [tools/bridges/modbus]="core dde tools/common tools/bridges/common"
    [tools/archive]="core dde recording tools/common"
    [tools/cli]="core dde recording tools/common tools/demo tools/bridges/common
                 tools/bridges/mqtt tools/bridges/modbus tools/archive"
)

# The layer a path (relative to the root, or an include) belongs to; empty for none.
layer_of() {
    local path=$1 best="" layer
    for layer in "${!allowed[@]}"; do
        case "$path" in
            "$layer"/*) [ ${#layer} -gt ${#best} ] && best=$layer ;;
        esac
    done
    printf '%s' "$best"
}

status=0
for layer in "${!allowed[@]}"; do
    [ -d "$root/$layer" ] || { echo "missing layer folder: $layer"; status=1; }
done
# A source file in a folder of tools/ that is no layer would escape the rule.
while IFS= read -r file; do
    rel=${file#"$root"/}
    [ -n "$(layer_of "$rel")" ] || { echo "$rel: in no layer"; status=1; }
done < <(find "$root/tools" \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null || true)

for layer in "${!allowed[@]}"; do
    [ -d "$root/$layer" ] || continue
    while IFS= read -r hit; do
        file=${hit%%:*}
        rest=${hit#*:}
        line=${rest%%:*}
        rel=${file#"$root"/}
        # A file of a deeper layer inside this folder is checked as that layer.
        [ "$(layer_of "$rel")" = "$layer" ] || continue
        target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${rest#*:}")
        # Includes without a folder are the file's own neighbours or generated headers.
        [ "${target%%/*}" = "$target" ] && continue
        target_layer=$(layer_of "$target")
        [ -z "$target_layer" ] && target_layer=${target%%/*}
        [ "$target_layer" = "$layer" ] && continue
        case " $(tr -s ' \n' '  ' <<<"${allowed[$layer]}") " in *" $target_layer "*) continue ;; esac
        echo "$file:$line: layer '$layer' includes '$target'"
        status=1
    done < <(grep -rnE '^\s*#\s*include\s+"' "$root/$layer" --include='*.h' --include='*.cpp' || true)
done
[ $status -eq 0 ] && echo "layers are in order"
exit $status
