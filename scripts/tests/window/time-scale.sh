# Sourced by the window checks (through session.sh and window-setup.sh):
# the sanitizer builds run a program several times slower than the others,
# so the checks' waits and pauses are stretched by NIMBRA_TIME_SCALE (a
# whole number the build puts into the tests' environment; 1 when unset).
time_scale=${NIMBRA_TIME_SCALE:-1}
# pause SECONDS: sleeps that long, stretched.
pause() { sleep "$(awk -v s="$1" -v k="$time_scale" 'BEGIN { print s * k }')"; }
# tries N: N stretched (the rounds of a polling loop, a time-out in seconds).
tries() { echo $(($1 * time_scale)); }
