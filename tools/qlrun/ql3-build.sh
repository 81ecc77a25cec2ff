# The build that qlrun and qlplay share, sourced by both: a compiled block
# translated with qaot, its C++ compiled and linked with a main object
# against a runtime library, and the executable kept in a cache named by
# the block's SHA-1 and the toolchain's identity.
#
# The caller sets QAOT, CXX, CXXFLAGS, SOURCE_ROOT, MAIN_OBJECT, RUNTIME (the
# runtime's file), optionally RUNTIME_LINK (the options that link it; by
# default the shared library RUNTIME found through the run path) and
# SHARED_HEADERS (the folder of the translated files' headers precompiled,
# optimized/ and unoptimized/ for CXXFLAGS with -O0), optionally OBJCOPY (the
# executable's symbols are then kept in a file beside it, which the
# executable names), optionally STARTUP_ORDER (a file of the functions a
# start-up runs, laid out first and in that order where it exists and is not
# empty: startup-order.sh) and defines fail STATUS MESSAGE; then
#   ql3_cached_executable WORK BLOCK.qbc CACHE IMPORT.qbc...
# sets ql3_executable to the cached executable, building it when the cache
# has none, and ql3_symbols to its symbols' file (empty when they stay in
# the executable).

ql3_cached_executable() {
    local work=$1 block=$2 cache=$3
    shift 3
    local imports=()
    for qbc in "$@"; do imports+=(-I "$qbc"); done
    # The key: the whole block (code included: the reference's digest covers
    # only what the stripped block keeps) and the toolchain and runtime that
    # build it.
    local link=${RUNTIME_LINK:-"$RUNTIME -Wl,-rpath,$(dirname "$RUNTIME")"}
    local order=""
    if [ -n "${STARTUP_ORDER:-}" ] && [ -s "$STARTUP_ORDER" ]; then
        order=$STARTUP_ORDER
        link="$link -Wl,--symbol-ordering-file=$order -Wl,--no-warn-symbol-ordering"
    fi
    # The precompiled headers for these flags, where the build made them.
    local shared=() kind=optimized
    case " $CXXFLAGS " in *" -O0 "*) kind=unoptimized ;; esac
    if [ -n "${SHARED_HEADERS:-}" ] && [ -f "$SHARED_HEADERS/$kind/translated.h.gch" ]; then
        shared=(-include "$SHARED_HEADERS/$kind/translated.h")
    fi
    local key
    key=$( {
        sha1sum <"$block"
        stat -L -c '%n %s %Y' "$QAOT" "$RUNTIME" "$MAIN_OBJECT" "$CXX"
        echo "$CXXFLAGS"
        echo "$link"
        echo "${OBJCOPY:-}"
        [ -z "$order" ] || sha1sum <"$order"
    } | sha1sum | cut -c1-40)
    ql3_executable="$cache/$key"
    ql3_symbols=""
    [ -n "${OBJCOPY:-}" ] && ql3_symbols="$cache/$key.debug"
    # (Built again when its symbols' file has gone.)
    [ -x "$ql3_executable" ] && { [ -z "$ql3_symbols" ] || [ -f "$ql3_symbols" ]; } && return 0
    # The methods left without compiled code are worth a warning; the count
    # of those translated is not.
    if ! "$QAOT" --keep-going "${imports[@]}" --name program -o "$work/gen" "$block" 2>"$work/qaot.log"; then
        cat "$work/qaot.log" >&2
        fail 3 "the program cannot be translated"
    fi
    grep -v ' methods translated, ' "$work/qaot.log" >&2
    # One translation unit over the translated files: each of them includes
    # the runtime's headers, whose parsing is most of a small program's
    # build, so they are read once rather than once a file.
    local unit="$work/program-all.cpp" file
    : >"$unit" || fail 3 "cannot write to the work directory $work"
    for file in "$work"/gen/*.cpp; do
        printf '#include "%s"\n' "$file" >>"$unit"
    done
    "$CXX" $CXXFLAGS "${shared[@]}" -I "$SOURCE_ROOT" -I "$work/gen" "$unit" "$MAIN_OBJECT" $link \
        -o "$work/program" ||
        fail 3 "the translated program does not build"
    # The symbol table apart: the executable names KEY.debug, looked for
    # beside it, which goes into the cache before the executable does, so
    # that a cached executable always has its symbols.
    if [ -n "$ql3_symbols" ]; then
        "$OBJCOPY" --only-keep-debug "$work/program" "$work/$key.debug" &&
            "$OBJCOPY" --strip-all --add-gnu-debuglink="$work/$key.debug" "$work/program" ||
            fail 3 "cannot keep the translated program's symbols apart"
        mv -f "$work/$key.debug" "$cache/.$key.debug.$$" && mv -f "$cache/.$key.debug.$$" "$ql3_symbols" ||
            fail 3 "cannot write to the cache directory $cache"
    fi
    # Moved in whole, so that a concurrent run never sees half a file; copied
    # first, since a file objcopy wrote in place starts some 5 % slower for as
    # long as the pages it wrote stay cached.
    cp -f "$work/program" "$cache/.$key.$$" && mv -f "$cache/.$key.$$" "$ql3_executable" ||
        fail 3 "cannot write to the cache directory $cache"
}
