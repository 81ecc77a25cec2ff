#!/usr/bin/env bash
# Writes the order in which a program's link lays out the functions that
# every program runs while it starts (the builtin block's set-up, the
# collector's first blocks, the C library's start): a program that starts
# then touches a few hundred kilobytes of code in one run of pages, where
# laid out as the archive has them they lie spread over all of its text,
# and the kernel maps every 64 KB window a start-up touches.
#   startup-order.sh QLRUN PROGRAM.ql OUT
# builds PROGRAM with QLRUN (while OUT is missing, in the archive's order),
# runs it under valgrind's call recorder and writes the symbol of each
# function it ran to OUT, one a line, in the order they first ran. Without
# valgrind, or where it cannot run the program, OUT is empty (with a
# warning) and programs keep the archive's order.
set -uo pipefail
qlrun=$1 program=$2 out=$3
rm -f "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/startup-order.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
unordered() {
    echo "startup-order: $1; programs keep the archive's function order" >&2
    : >"$out"
    exit 0
}
command -v valgrind >/dev/null || unordered "valgrind is not installed"
"$qlrun" --cache "$work/cache" --emit "$work/program" "$program" || exit 1
valgrind --tool=callgrind --demangle=no --compress-strings=no --compress-pos=no \
    --callgrind-out-file="$work/calls" "$work/program" >/dev/null 2>"$work/valgrind.log" ||
    { cat "$work/valgrind.log" >&2; unordered "valgrind could not run the program"; }
# Each function the recorder saw, once, by the first line that names it
# (a name it could not find is an address; a recursion's copies end in 'N).
sed -n 's/^c\{0,1\}fn=//p' "$work/calls" | sed "s/'[0-9]*\$//" | grep -v '^0x\|^(below main)' |
    awk '!seen[$0]++' >"$work/order" || exit 1
[ -s "$work/order" ] || unordered "the recorder named no function"
mv -f "$work/order" "$out"
