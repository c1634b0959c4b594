#!/usr/bin/env bash
# Every program and library of a build, and of the medium that `cmake --install` writes from it,
# finds its libraries only in folders it names itself: each RUNPATH or RPATH entry begins with
# $ORIGIN or "/". The loader reads an empty entry (a trailing ":") or a relative one as a folder
# below the current one, so a library planted where a command runs would run as that command's code.
#
#   tests/runpath_check.sh BUILD CMAKE
#
# BUILD  the build tree; its bin, lib, outside-lib, test-bin and samples-bin are read
# CMAKE  the cmake that installs the medium into a temporary folder, which is read as well
set -euo pipefail
build=$1
cmake=$2
medium=$(mktemp -d "${TMPDIR:-/tmp}/runpath_check.XXXXXX")
trap 'rm -rf "$medium"' EXIT
"$cmake" --install "$build" --prefix "$medium" >/dev/null

checked=0
faults=0
while IFS= read -r -d '' file; do
    # ELF files only: the first four bytes are 7f 'E' 'L' 'F'.
    [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || continue
    checked=$((checked + 1))
    while IFS= read -r path; do
        IFS=: read -r -a entries <<<"$path"
        # A trailing ":" leaves no element after it in the split: count the separators instead.
        separators=${path//[^:]/}
        if [ "${#entries[@]}" -ne $((${#separators} + 1)) ] || [ -z "$path" ]; then
            echo "$file: empty entry in [$path]"
            faults=$((faults + 1))
            continue
        fi
        for entry in "${entries[@]}"; do
            case "$entry" in
            '$ORIGIN' | '$ORIGIN/'* | /*) ;;
            '')
                echo "$file: empty entry in [$path]"
                faults=$((faults + 1))
                ;;
            *)
                echo "$file: entry \"$entry\" of [$path] is neither \$ORIGIN-based nor absolute"
                faults=$((faults + 1))
                ;;
            esac
        done
    done < <(readelf -d -W "$file" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*: \[\(.*\)\]$/\2/p')
done < <(find "$build/bin" "$build/lib" "$build/outside-lib" "$build/test-bin" "$build/samples-bin" "$medium" \
    -type f -print0 2>/dev/null)

echo "$checked ELF files read, $faults faulty entries"
if [ "$checked" -eq 0 ]; then
    echo "no ELF file found below $build" >&2
    exit 1
fi
[ "$faults" -eq 0 ]
