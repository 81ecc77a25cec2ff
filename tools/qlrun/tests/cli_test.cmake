# Runs qlrun as a user would and checks what it prints and answers.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/cache ${WORK}/tmp)
set(cache --cache ${WORK}/cache)

# Every run works in its own directory under TMPDIR, gone when it ends.
function(run expectStatus)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK}/tmp ${QLRUN} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expectStatus)
    message(FATAL_ERROR "qlrun ${ARGN}: status ${status}, expected ${expectStatus}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  file(GLOB left ${WORK}/tmp/*)
  if(left)
    message(FATAL_ERROR "qlrun ${ARGN} left its work behind: ${left}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()
# The executables of the cache, without the files of their symbols.
function(cached var)
  file(GLOB found ${WORK}/cache/*)
  list(FILTER found EXCLUDE REGEX "\\.debug$")
  set(${var} "${found}" PARENT_SCOPE)
endfunction()
function(expect text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: expected to match '${pattern}', got:\n${text}")
  endif()
endfunction()

# A program with its arguments.
run(0 ${cache} ${FIXTURES}/Hello.ql -- one "two words")
if(NOT out STREQUAL "hello 2\narg 0 one\narg 1 two words\n42\n")
  message(FATAL_ERROR "Hello.ql printed:\n${out}")
endif()
cached(built)
list(LENGTH built count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "one executable expected in the cache, found: ${built}")
endif()
# Run again: the cached executable, nothing built anew.
file(TIMESTAMP ${built} before "%s")
run(0 ${cache} ${FIXTURES}/Hello.ql)
expect("${out}" "^hello 0\n42\n$" "the cached run")
cached(again)
if(NOT again STREQUAL built)
  message(FATAL_ERROR "the second run built again: ${again}")
endif()

# Unoptimised: the same output from an executable of its own.
run(0 ${cache} --unoptimized ${FIXTURES}/Hello.ql -- x)
expect("${out}" "^hello 1\narg 0 x\n42\n$" "the unoptimised run")
cached(both)
list(LENGTH both count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "an unoptimised build is cached beside the optimised one, found: ${both}")
endif()

# The same names with other code: another executable, the new output.
run(0 ${cache} ${FIXTURES}/Counter1.ql)
expect("${out}" "^1\n$" "Counter1")
run(0 ${cache} ${FIXTURES}/Counter2.ql)
expect("${out}" "^2\n$" "Counter2")

# An object beyond the heap's limits: status 4, "out of memory" on standard
# error, where every diagnostic of the runtime goes (the heap's
# "Implementation limit exceeded" line too); standard output carries only
# what the program printed.
run(4 ${cache} ${FIXTURES}/TooLarge.ql)
if(NOT out STREQUAL "before\n")
  message(FATAL_ERROR "the too-large vector: standard output must be the program's own line only, got:\n${out}")
endif()
expect("${err}" "out of memory" "the too-large vector's report")
expect("${err}" "Implementation limit exceeded" "the heap's diagnostic on standard error")

# An uncaught error: what ran before it, the error with its number and the
# stack trace, status 1.
run(1 ${cache} ${FIXTURES}/Uncaught.ql)
expect("${out}" "^before\n$" "output before the error")
expect("${err}" "^TypeError: Error #1009: " "the error report")
expect("${err}" "\n\tat " "the stack trace")

# Bad input: the compiler's diagnostic, a missing file, a wrong option.
run(3 ${cache} ${FIXTURES}/Broken.ql)
expect("${err}" "Broken.ql:1:11: error: " "the compile error")
expect("${err}" "qlrun: the program does not compile" "the compile error")
run(2 ${cache} ${WORK}/missing.ql)
expect("${err}" "qlrun: .*missing.ql: no such file" "a missing file")
run(2 --no-such-option ${FIXTURES}/Hello.ql)
expect("${err}" "unknown option '--no-such-option'" "a wrong option")
run(2)
expect("${err}" "no QL3 source file given" "no source")

# --emit: the executable written, runnable on its own with arguments.
run(0 ${cache} --emit ${WORK}/hello ${FIXTURES}/Hello.ql)
if(NOT out STREQUAL "")
  message(FATAL_ERROR "--emit ran the program:\n${out}")
endif()
execute_process(COMMAND ${WORK}/hello x RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out STREQUAL "hello 1\narg 0 x\n42\n")
  message(FATAL_ERROR "the emitted executable: status ${status}, printed:\n${out}")
endif()
# Where the symbols are kept apart, the executable has none and names
# hello.debug, written beside it, which holds them; every cached executable
# has its own beside it.
if(SPLIT_SYMBOLS)
  cached(all)
  foreach(exe IN LISTS all)
    if(NOT EXISTS ${exe}.debug)
      message(FATAL_ERROR "the cached ${exe} has no symbols' file")
    endif()
  endforeach()
  execute_process(COMMAND ${READELF} -S -W ${WORK}/hello OUTPUT_VARIABLE sections)
  if(sections MATCHES "\\.symtab" OR NOT sections MATCHES "\\.gnu_debuglink")
    message(FATAL_ERROR "the emitted executable's sections:\n${sections}")
  endif()
  execute_process(COMMAND ${READELF} --string-dump=.gnu_debuglink ${WORK}/hello OUTPUT_VARIABLE link)
  expect("${link}" "\\] +hello\\.debug\n" "the emitted executable's symbols' file")
  execute_process(COMMAND ${READELF} -s -W ${WORK}/hello.debug OUTPUT_VARIABLE symbols)
  expect("${symbols}" "FUNC +[A-Z]+ +DEFAULT +[0-9]+ main\n" "the symbols' file")
  # A cached executable whose symbols' file has gone is built again.
  foreach(exe IN LISTS all)
    file(REMOVE ${exe}.debug)
  endforeach()
  run(0 ${cache} --emit ${WORK}/hello ${FIXTURES}/Hello.ql)
  execute_process(COMMAND ${WORK}/hello RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "hello 0\n42\n" OR NOT EXISTS ${WORK}/hello.debug)
    message(FATAL_ERROR "emitted again without the symbols' file: status ${status}, printed:\n${out}")
  endif()
endif()
# A FILE that cannot be written: status 2, nothing left half-made.
run(2 ${cache} --emit ${WORK}/no/such/dir/hello ${FIXTURES}/Hello.ql)
expect("${err}" "qlrun: cannot write ${WORK}/no/such/dir/hello" "an emit path that cannot be written")
