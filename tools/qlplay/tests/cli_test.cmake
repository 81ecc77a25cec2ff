# Runs qlplay as a user would and checks what it prints and answers.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/cache)
set(cache --cache ${WORK}/cache --unoptimized)

function(run expectStatus)
  execute_process(COMMAND ${QLPLAY} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expectStatus)
    message(FATAL_ERROR "qlplay ${ARGN}: status ${status}, expected ${expectStatus}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()
function(expect text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: expected to match '${pattern}', got:\n${text}")
  endif()
endfunction()

# Three frames: the constructor's line, then the frames the document
# object heard (it is made in the first frame).
run(0 ${cache} --frames 3 ${FIXTURES}/Hello.ql)
if(NOT out STREQUAL "hello\nframe 1\nframe 2\n")
  message(FATAL_ERROR "Hello.ql printed:\n${out}")
endif()
file(GLOB built ${WORK}/cache/*)
list(LENGTH built count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "one player expected in the cache, found: ${built}")
endif()
# Again, with other run options: the cached player, nothing built anew.
file(TIMESTAMP ${built} before "%s")
run(0 ${cache} --frames 1 --size 320x200 --fps 12 ${FIXTURES}/Hello.ql)
expect("${out}" "^hello\n$" "the cached run")
file(GLOB again ${WORK}/cache/*)
file(TIMESTAMP ${built} after "%s")
if(NOT again STREQUAL built OR NOT before STREQUAL after)
  message(FATAL_ERROR "the second run built again: ${again}")
endif()

# --emit: the player and the content file, which replay the same lines.
run(0 ${cache} --emit ${WORK}/emitted ${FIXTURES}/Hello.ql)
if(NOT out STREQUAL "")
  message(FATAL_ERROR "--emit played the content:\n${out}")
endif()
execute_process(COMMAND ${WORK}/emitted/Hello --frames 3 ${WORK}/emitted/Hello.qvf
  RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out STREQUAL "hello\nframe 1\nframe 2\n")
  message(FATAL_ERROR "the emitted player: status ${status}, printed:\n${out}")
endif()

# A display that is named but cannot be reached: the content plays
# headless, once, and the run ends by itself.
execute_process(COMMAND ${CMAKE_COMMAND} -E env DISPLAY=:65001 WAYLAND_DISPLAY= ${QLPLAY} ${cache} --frames 3
  ${FIXTURES}/Hello.ql RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT status EQUAL 0 OR NOT out STREQUAL "hello\nframe 1\nframe 2\n")
  message(FATAL_ERROR "an unreachable display: status ${status}, printed:\n${out}\nstderr:\n${err}")
endif()

# A collection on every allocation changes nothing the content sees.
run(0 ${cache} --frames 3 --collect-always ${FIXTURES}/Hello.ql)
if(NOT out STREQUAL "hello\nframe 1\nframe 2\n")
  message(FATAL_ERROR "--collect-always printed:\n${out}")
endif()

# The VM settings of a configuration file reach the script machine: with
# the traits output on, the core reports the cache sizes the file gives.
file(WRITE ${WORK}/vm.cfg "CacheSizeBindings=48\nCacheSizeMetadata=4\nQL3Verbose=traits\n")
run(0 ${cache} --frames 1 --config ${WORK}/vm.cfg ${FIXTURES}/Hello.ql)
expect("${out}" "(^|\n)setCacheSize: bindings 48 metadata 4\n" "the configured cache sizes")

# The seed makes the random sources repeat; another seed, another sequence.
run(0 ${cache} --frames 1 --seed 7 ${FIXTURES}/Random.ql)
set(first "${out}")
expect("${first}" "^[0-9]+ [0-9]+ [0-9]+ [0-9]+\n$" "the random values")
run(0 ${cache} --frames 1 --seed 7 ${FIXTURES}/Random.ql)
if(NOT out STREQUAL first)
  message(FATAL_ERROR "the same seed gave\n${first}and\n${out}")
endif()
run(0 ${cache} --frames 1 --seed 8 ${FIXTURES}/Random.ql)
if(out STREQUAL first)
  message(FATAL_ERROR "seeds 7 and 8 gave the same values: ${out}")
endif()

# --wav: the sound of the frames played, silence when the content plays
# none (two frames at 30 a second: 2,940 16-bit stereo frames after the
# 44-byte header).
run(0 ${cache} --frames 2 --wav ${WORK}/hello.wav ${FIXTURES}/Hello.ql)
file(SIZE ${WORK}/hello.wav wavSize)
if(NOT wavSize EQUAL 11804)
  message(FATAL_ERROR "--wav wrote ${wavSize} bytes, not 11804")
endif()
run(2 ${cache} --frames 1 --wav ${WORK}/no/such/dir/hello.wav ${FIXTURES}/Hello.ql)
expect("${err}" "hello.wav: cannot be written" "an unwritable WAV file")

# An uncaught error is reported and the content goes on (0), or ends the
# run (1 with --fail-on-error).
run(0 ${cache} --frames 2 ${FIXTURES}/Throws.ql)
expect("${out}" "^before\n$" "output before the error")
expect("${err}" "Error: in the constructor" "the error report")
run(1 ${cache} --frames 2 --fail-on-error ${FIXTURES}/Throws.ql)
expect("${err}" "Error: in the constructor" "the error report")

# System.exit: refused (2018) and the frames go on without the variable
# that allows it; with it set, even empty, no frame after it is played and
# the status is the content's.
run(0 ${cache} --frames 4 ${FIXTURES}/Exits.ql)
expect("${out}" "^frame 1\nframe 2\nframe 3\n$" "exit without the variable")
expect("${err}" "SecurityError: Error #2018" "exit without the variable")
execute_process(COMMAND ${CMAKE_COMMAND} -E env VANTEL_ENABLE_EXIT= ${QLPLAY} ${cache} --frames 4 ${FIXTURES}/Exits.ql
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 3 OR NOT out STREQUAL "frame 1\nframe 2\n")
  message(FATAL_ERROR "exit with the variable: status ${status}\nstdout:\n${out}\nstderr:\n${err}")
endif()
# The sound written so far is a whole WAV file when the content exits:
# sox reads every sample its header declares, and the file holds exactly
# those (16-bit stereo after a 44-byte header).
find_program(SOXI soxi)
if(SOXI)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env VANTEL_ENABLE_EXIT= ${QLPLAY} ${cache} --frames 4
    --wav ${WORK}/exit.wav ${FIXTURES}/Exits.ql RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${SOXI} -s ${WORK}/exit.wav RESULT_VARIABLE soxStatus OUTPUT_VARIABLE samples
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(SIZE ${WORK}/exit.wav bytes)
  if(NOT status EQUAL 3 OR NOT soxStatus EQUAL 0 OR NOT samples GREATER 0)
    message(FATAL_ERROR "exit with --wav: status ${status}, soxi ${soxStatus}, samples '${samples}'")
  endif()
  math(EXPR whole "44 + ${samples} * 4")
  if(NOT bytes EQUAL whole)
    message(FATAL_ERROR "exit with --wav: ${bytes} bytes for ${samples} samples")
  endif()
endif()

# The application's exit: application content ends at once with the code
# it gives, no frame after it; remote content may not reach the
# application object, and its frames go on.
run(0 ${cache} --frames 4 --sandbox application ${FIXTURES}/ApplicationExits.ql)
expect("${out}" "^frame 1\nframe 2\n$" "the application's exit")
run(0 ${cache} --frames 4 --sandbox remote ${FIXTURES}/ApplicationExits.ql)
expect("${out}" "^frame 1\nframe 2\nframe 3\n$" "the exit from remote content")
expect("${err}" "Error: Only Application content can access the NativeApplication object." "the exit from remote content")

# What the command line lets application content reach: a program its
# native processes may start (--allow-program, an absolute path) and an
# extension it may make a context of (--extension), as the emitted player
# takes them.
run(0 ${cache} --frames 1 --sandbox application ${FIXTURES}/Programs.ql)
expect("${out}" "^echo valid false\ncontext false\n$" "no program or extension allowed")
run(0 ${cache} --frames 1 --sandbox application --allow-program /bin/echo --extension cliext ${FIXTURES}/Programs.ql)
expect("${out}" "^echo valid true\ncontext true\n$" "a program and an extension allowed")
run(2 ${cache} --allow-program bin/echo ${FIXTURES}/Programs.ql)
expect("${err}" "--allow-program needs an absolute path, not 'bin/echo'" "a relative program")
run(2 ${cache} --extension a/b ${FIXTURES}/Programs.ql)
expect("${err}" "--extension needs an extension id, not 'a/b'" "an extension id with a slash")

# The application's identity: without a bundle the descriptor's defaults
# and no descriptor file; an emitted player with NAME.app beside it takes
# the id of its information list and parses its descriptor file.
run(0 ${cache} --frames 1 --sandbox application ${FIXTURES}/ApplicationIdentity.ql)
expect("${out}" "^id dev.nimbra.testapp, descriptor none\n$" "the identity without a bundle")
run(0 ${cache} --emit ${WORK}/identity ${FIXTURES}/ApplicationIdentity.ql)
file(WRITE ${WORK}/identity/ApplicationIdentity.app/Info.plist "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>dev.example.tiles</string></dict></plist>
")
file(WRITE ${WORK}/identity/ApplicationIdentity.app/META-INF/NIMBRA/application.xml
  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<application xmlns=\"http://ns.example/app/3.9\"><id>x</id></application>\n")
execute_process(COMMAND ${WORK}/identity/ApplicationIdentity --frames 1 --sandbox application
  ${WORK}/identity/ApplicationIdentity.qvf RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "id dev.example.tiles, descriptor application http://ns.example/app/3.9\n")
  message(FATAL_ERROR "the identity of a bundle: status ${status}\nstdout:\n${out}\nstderr:\n${err}")
endif()

# The content lies beside its sources: a shared object one run flushed is
# read back by the next run of the same sources and by a run after they
# were edited, and a relative URL loads the file beside them (the player's
# storage in a folder of the test's own).
file(MAKE_DIRECTORY ${WORK}/counter)
configure_file(${FIXTURES}/Counter.ql ${WORK}/counter/Main.ql COPYONLY)
file(WRITE ${WORK}/counter/note.txt "beside the sources")
set(storage ${CMAKE_COMMAND} -E env NIMBRA_USER_ROOT=${WORK}/user)
foreach(expected "run 1" "run 2" "run 3")
  if(expected STREQUAL "run 3")
    file(APPEND ${WORK}/counter/Main.ql "// edited\n")
    file(READ ${WORK}/counter/Main.ql edited)
    string(REPLACE "\"run \"" "\"run \" + \"\"" edited "${edited}")
    file(WRITE ${WORK}/counter/Main.ql "${edited}")
  endif()
  execute_process(COMMAND ${storage} ${QLPLAY} ${cache} --frames 5 ${WORK}/counter/Main.ql
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "${expected} flushed\nnote: beside the sources\n")
    message(FATAL_ERROR "the counter's ${expected}: status ${status}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
endforeach()

# A run ended by a signal sent to its process group (as a terminal's
# interrupt or a supervisor's termination sends it) leaves no work folder.
foreach(signal TERM INT)
  set(tmp ${WORK}/signalled-${signal})
  file(REMOVE_RECURSE ${tmp})
  file(MAKE_DIRECTORY ${tmp})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${tmp}
    timeout -s ${signal} 2 ${QLPLAY} ${cache} --real-clock --frames 100000 ${FIXTURES}/Hello.ql
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(GLOB left ${tmp}/*)
  if(NOT status EQUAL 124 OR left)
    message(FATAL_ERROR "a run ended by SIG${signal}: status ${status}, left ${left}\nstderr:\n${err}")
  endif()
endforeach()

# Bad input: a compile error (3), missing files and wrong options (2).
run(3 ${cache} ${FIXTURES}/Broken.ql)
expect("${err}" "Broken.ql:3:.*error: " "the compile error")
expect("${err}" "qlplay: the program does not compile" "the compile error")
run(2 ${cache} ${WORK}/missing.ql)
expect("${err}" "qlplay: .*missing.ql: no such file" "a missing file")
run(2 ${cache} --asset Picture=${WORK}/missing.png ${FIXTURES}/Hello.ql)
expect("${err}" "missing.png: no such file" "a missing asset")
# A file of no image or sound kind is embedded as bytes; the symbol's
# class need not exist (its link is reported, the content plays on).
run(0 ${cache} --frames 1 --asset Data=${FIXTURES}/Hello.ql ${FIXTURES}/Hello.ql)
expect("${out}" "^hello\n$" "a binary asset")
run(0 ${cache} --frames 1 --sandbox remote --url https://remote.invalid/a.qvf ${FIXTURES}/Hello.ql)
expect("${out}" "^hello\n$" "a remote run")
run(2 ${cache} --sandbox nowhere ${FIXTURES}/Hello.ql)
expect("${err}" "--sandbox needs remote, localWithFile, .* not nowhere" "a wrong sandbox")
run(2 ${cache} --url remote.invalid ${FIXTURES}/Hello.ql)
expect("${err}" "--url needs an absolute URL" "a relative URL")
run(2 ${cache} --sandbox application --url file:///tmp/a.qvf ${FIXTURES}/Hello.ql)
expect("${err}" "application content needs an app: URL" "a URL of another sandbox")
run(2 ${cache} --events ${WORK}/missing.events ${FIXTURES}/Hello.ql)
expect("${err}" "missing.events: no such file" "a missing events file")
run(2 ${cache} --frames many ${FIXTURES}/Hello.ql)
expect("${err}" "--frames needs a whole number" "a wrong count")
run(2 ${cache} --size 10 ${FIXTURES}/Hello.ql)
expect("${err}" "--size needs WIDTHxHEIGHT" "a wrong size")
run(2 ${cache} --fps 0 ${FIXTURES}/Hello.ql)
expect("${err}" "the frame rate must lie in" "a zero rate")
run(2 ${cache} --content-version 8 ${FIXTURES}/Hello.ql)
expect("${err}" "--content-version needs a version from 9 to 255, not 8" "a version before QL3")
run(2 --no-such-option ${FIXTURES}/Hello.ql)
expect("${err}" "unknown option '--no-such-option'" "a wrong option")
run(2)
expect("${err}" "no QL3 source file given" "no source")
