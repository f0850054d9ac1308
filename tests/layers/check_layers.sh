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
    [historian]="core recording"
    [app]="core controls dde recording historian"
    [tools/common]="core"
    [tools/demo]="core dde tools/common"
    [tools/bridges/common]="core tools/common"
    [tools/bridges/mqtt]="core dde tools/common tools/bridges/common"
    [tools/bridges/modbus]="core dde tools/common tools/bridges/common"
    [tools/archive]="core dde recording historian tools/common"
    [tools/cli]="core dde recording historian tools/common tools/demo tools/bridges/common
                 tools/bridges/mqtt tools/bridges/modbus tools/archive"
)

# The layer a path (relative to the root, or an include) belongs to, into $found; empty
# for none. No command substitution here or below: a fork per include line made the
# check take most of a minute.
layer_of() {
    local path=$1 layer
    found=""
    for layer in "${!allowed[@]}"; do
        case "$path" in
            "$layer"/*) [ ${#layer} -gt ${#found} ] && found=$layer ;;
        esac
    done
    return 0
}

status=0
for layer in "${!allowed[@]}"; do
    [ -d "$root/$layer" ] || { echo "missing layer folder: $layer"; status=1; }
done
# A source file in a folder of tools/ that is no layer would escape the rule.
while IFS= read -r file; do
    rel=${file#"$root"/}
    layer_of "$rel"
    [ -n "$found" ] || { echo "$rel: in no layer"; status=1; }
done < <(find "$root/tools" \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null || true)

include_pattern='#[[:space:]]*include[[:space:]]+"([^"]+)"'
for layer in "${!allowed[@]}"; do
    [ -d "$root/$layer" ] || continue
    may_see=" $(tr -s ' \n' '  ' <<<"${allowed[$layer]}") "
    while IFS= read -r hit; do
        file=${hit%%:*}
        rest=${hit#*:}
        line=${rest%%:*}
        rel=${file#"$root"/}
        # A file of a deeper layer inside this folder is checked as that layer.
        layer_of "$rel"
        [ "$found" = "$layer" ] || continue
        [[ ${rest#*:} =~ $include_pattern ]] || continue
        target=${BASH_REMATCH[1]}
        # Includes without a folder are the file's own neighbours or generated headers.
        [ "${target%%/*}" = "$target" ] && continue
        layer_of "$target"
        target_layer=$found
        [ -z "$target_layer" ] && target_layer=${target%%/*}
        [ "$target_layer" = "$layer" ] && continue
        case "$may_see" in *" $target_layer "*) continue ;; esac
        echo "$file:$line: layer '$layer' includes '$target'"
        status=1
    done < <(grep -rnE '^\s*#\s*include\s+"' "$root/$layer" --include='*.h' --include='*.cpp' || true)
done
[ $status -eq 0 ] && echo "layers are in order"
exit $status
