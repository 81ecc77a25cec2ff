# Runs qaot as a build would and checks exit codes, messages and files.
#   cmake -DQAOT=... -DQASM=... -DFIXTURES=... -DWORK=... -P cli_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run expected_code)
  execute_process(COMMAND ${QAOT} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL expected_code)
    message(FATAL_ERROR "qaot ${ARGN}: exit ${code}, expected ${expected_code}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_match text pattern)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "expected output matching '${pattern}', got:\n${text}")
  endif()
endfunction()

function(assemble name text)
  file(WRITE ${WORK}/${name}.qasm "${text}")
  execute_process(COMMAND ${QASM} ${WORK}/${name}.qasm -o ${WORK}/${name}.qbc RESULT_VARIABLE code ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "qasm ${name}: ${err}")
  endif()
endfunction()

function(expect_no_output dir)
  file(GLOB written ${dir}/*)
  if(written)
    message(FATAL_ERROR "files written for a refused block: ${written}")
  endif()
endfunction()

execute_process(COMMAND ${QASM} ${FIXTURES}/Library.qasm -o ${WORK}/library.qbc)
execute_process(COMMAND ${QASM} ${FIXTURES}/Methods.qasm -o ${WORK}/methods.qbc)

# Usage.
run(0 --help)
expect_match("${out}" "^usage: qaot ")
run(2)
expect_match("${err}" "usage: qaot ")
run(2 --parts 0 -o ${WORK}/x ${WORK}/methods.qbc)

# Translating twice gives the same bytes, whatever the split.
run(0 --parts 3 -I ${WORK}/library.qbc -o ${WORK}/one ${WORK}/methods.qbc)
run(0 --parts 3 -I ${WORK}/library.qbc -o ${WORK}/two ${WORK}/methods.qbc)
foreach(f methods.h methods-0.cpp methods-1.cpp methods-2.cpp methods-block.cpp methods-natives.cpp methods.ref)
  file(READ ${WORK}/one/${f} a)
  file(READ ${WORK}/two/${f} b)
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "${f} differs between two translations")
  endif()
endforeach()
# Every compiled method is defined in exactly one part, and no part is left
# without one when there are more methods than parts.
file(READ ${WORK}/one/methods.h header_for_parts)
string(REGEX MATCHALL " m[0-9]+\\(" declared "${header_for_parts}")
list(REMOVE_DUPLICATES declared)
set(defined "")
foreach(k 0 1 2)
  file(READ ${WORK}/one/methods-${k}.cpp part)
  string(REGEX MATCHALL "\n[A-Za-z_:0-9]+\\*? m[0-9]+\\(" in_part "${part}")
  if(NOT in_part)
    message(FATAL_ERROR "methods-${k}.cpp defines no method")
  endif()
  list(APPEND defined ${in_part})
endforeach()
list(LENGTH defined defined_count)
list(REMOVE_DUPLICATES defined)
list(LENGTH defined distinct_count)
list(LENGTH declared declared_count)
if(NOT defined_count EQUAL distinct_count OR NOT distinct_count EQUAL declared_count)
  message(FATAL_ERROR "parts define ${defined_count} methods (${distinct_count} distinct), the header declares ${declared_count}")
endif()
# Each method is headed by its name; the header declares the compiled form,
# with the assembler name the block's tables give it.
file(READ ${WORK}/one/methods.h header)
expect_match("${header}" "int32_t m3\\(ScriptObject\\* receiver, int32_t p1, MethodEnv\\* env\\) asm\\(\"qvmplus\\.aot\\.methods\\.m3\"\\);")
file(READ ${WORK}/one/methods-0.cpp part)
expect_match("${part}" "// sum\\(\\) \\(method 3\\)\nint32_t m3\\(")

# The source position a body names heads its function.
assemble(positioned "
.method @main
  name \"placed\"
  .body
    debugfile \"Board.ql\"
    debugline 12
    returnvoid
.end
.script
  init @main
.end
")
run(0 -I ${WORK}/library.qbc -o ${WORK}/positioned ${WORK}/positioned.qbc)
file(READ ${WORK}/positioned/positioned-0.cpp part)
expect_match("${part}" "// placed\\(\\) \\(method 0\\), Board.ql:12\n")

# Without --keep-going an instruction without run-time support refuses the
# block, naming instruction and method, and writes nothing; with it, the
# method is left out with a warning.
assemble(refusing "
.method @main
  name \"refusing\"
  .body
    getlocal0
    pushnull
    pushnull
    pushnull
    pushnull
    pushnull
    pushnull
    pushnull
    pushnull
    pushnull
    applytype 9
    pop
    returnvoid
.end
.script
  init @main
.end
")
run(1 -I ${WORK}/library.qbc -o ${WORK}/refused ${WORK}/refusing.qbc)
expect_match("${err}" "refusing.qbc: unsupported instruction applytype \\(argument count\\) in refusing\\(\\)")
expect_no_output(${WORK}/refused)
run(0 --keep-going -I ${WORK}/library.qbc -o ${WORK}/kept ${WORK}/refusing.qbc)
expect_match("${err}" "warning: unsupported instruction applytype \\(argument count\\) in refusing\\(\\)")

# A body that fails verification: the verifier's error with the method's name.
assemble(bad "
.method @main
  name \"broken\"
  .body
    pop
    returnvoid
.end
.script
  init @main
.end
")
run(1 --keep-going -I ${WORK}/library.qbc -o ${WORK}/bad ${WORK}/bad.qbc)
expect_match("${err}" "bad.qbc: method broken\\(\\): .*VerifyError")
expect_no_output(${WORK}/bad)

# A corrupt block: the reader's error, no output.
file(WRITE ${WORK}/corrupt.qbc "not a block at all")
run(1 -I ${WORK}/library.qbc -o ${WORK}/corrupt ${WORK}/corrupt.qbc)
expect_match("${err}" "corrupt.qbc: cannot read the block: ")
expect_no_output(${WORK}/corrupt)
assemble(truncated "
.method @main
  .body
    pushbyte 1
    returnvoid
.end
.script
  init @main
.end
.truncate 20
")
run(1 -I ${WORK}/library.qbc -o ${WORK}/truncated ${WORK}/truncated.qbc)
expect_match("${err}" "cannot read the block: ")
expect_no_output(${WORK}/truncated)
# A missing input.
run(1 -o ${WORK}/missing ${WORK}/nothing.qbc)
expect_match("${err}" "cannot read .*nothing.qbc")

# The reference names the block by the digest of its stripped bytes: 24
# bytes, version word 0; one changed byte of what the stripped block keeps
# (here a string constant) changes it, and the descriptor carries the same
# digest.
foreach(n 1 2)
  assemble(ref${n} "
.method @main
  .body
    pushstring \"v${n}\"
    pop
    returnvoid
.end
.script
  init @main
.end
")
  run(0 -I ${WORK}/library.qbc -o ${WORK}/ref${n} ${WORK}/ref${n}.qbc)
  file(READ ${WORK}/ref${n}/ref${n}.ref hex${n} HEX)
  string(LENGTH "${hex${n}}" length)
  if(NOT length EQUAL 48 OR NOT hex${n} MATCHES "^00000000")
    message(FATAL_ERROR "ref${n}.ref is not a reference: ${hex${n}}")
  endif()
  string(SUBSTRING "${hex${n}}" 8 40 digest)
  string(REGEX REPLACE "(..)" "0x\\1," digest "${digest}")
  file(READ ${WORK}/ref${n}/ref${n}-block.cpp block)
  string(FIND "${block}" ".digest = {${digest}}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the descriptor of ref${n} does not carry the reference's digest ${digest}")
  endif()
endforeach()
if(hex1 STREQUAL hex2)
  message(FATAL_ERROR "two blocks differing in one byte have the same reference")
endif()

# A native method with no C++ name (no native metadata on it or its class)
# refuses the block, naming it, and writes nothing.
assemble(unnamed "
.method @n
  name \"C/n\"
  flags native
.end
.method @ci
.end
.method @cc
.end
.method @main
.end
.class @C \"C\"
  extends \"Object\"
  iinit @ci
  cinit @cc
  method \"n\" disp 1 @n
.end
.script
  init @main
  class \"C\" id 1 @C
.end
")
run(1 --keep-going -I ${WORK}/library.qbc -o ${WORK}/unnamed ${WORK}/unnamed.qbc)
expect_match("${err}" "unnamed.qbc: native method C/n: no C\\+\\+ name")
expect_no_output(${WORK}/unnamed)

# A chain of classes translates to C++ that grows with its depth, not with
# its square: a class takes its bases' scopes from its base instead of
# repeating their reads (twice the depth, about twice the code; the reads
# repeated give more than three times).
function(chain_bytes depth result)
  set(text "package {\n  public class K0 { public var v0:int; public function f0():int { return v0; } }\n")
  math(EXPR last "${depth} - 1")
  foreach(i RANGE 1 ${last})
    math(EXPR b "${i} - 1")
    string(APPEND text "  public class K${i} extends K${b} { public var v${i}:int; "
      "public function f${i}():int { return v${i} + f${b}(); } }\n")
  endforeach()
  string(APPEND text "}\n")
  file(WRITE ${WORK}/chain${depth}.ql "${text}")
  execute_process(COMMAND ${QLC} -I ${WORK}/library.qbc ${WORK}/chain${depth}.ql -o ${WORK}/chain${depth}.qbc
    RESULT_VARIABLE code ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "qlc chain${depth}: ${err}")
  endif()
  run(0 --no-natives -I ${WORK}/library.qbc -o ${WORK}/chain${depth} ${WORK}/chain${depth}.qbc)
  file(GLOB files ${WORK}/chain${depth}/*)
  set(total 0)
  foreach(f IN LISTS files)
    file(SIZE ${f} size)
    math(EXPR total "${total} + ${size}")
  endforeach()
  set(${result} ${total} PARENT_SCOPE)
endfunction()
chain_bytes(100 bytes100)
chain_bytes(200 bytes200)
math(EXPR limit "${bytes100} * 22 / 10")
if(bytes200 GREATER limit)
  message(FATAL_ERROR "a chain of 200 classes gave ${bytes200} bytes of C++, 100 gave ${bytes100}: more than 2.2 times")
endif()

# A class made over scopes that are not all its bases' class objects (here
# another class in its base's base's place) keeps every scope read: the
# method is translated again with its creations taking the scopes as pushed.
set(other_scopes "")
set(classes "")
set(script "")
set(id 1)
foreach(pair "A:Object" "O:Object" "B:A" "D:B")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 c)
  list(GET pair 1 base)
  string(APPEND other_scopes ".method @${c}i\n  .body\n    getlocal0\n    constructsuper 0\n    returnvoid\n.end\n"
    ".method @${c}c\n  .body\n    returnvoid\n.end\n")
  string(APPEND classes ".class @${c} \"${c}\"\n  extends \"${base}\"\n  iinit @${c}i\n  cinit @${c}c\n.end\n")
  string(APPEND script "  class \"${c}\" id ${id} @${c}\n")
  math(EXPR id "${id} + 1")
endforeach()
assemble(other_scopes "${other_scopes}
.method @main
  .body
    getlocal0
    pushscope
    getscopeobject 0
    getlex \"Object\"
    pushscope
    getlex \"Object\"
    newclass @A
    popscope
    initproperty \"A\"
    getscopeobject 0
    getlex \"Object\"
    pushscope
    getlex \"Object\"
    newclass @O
    popscope
    initproperty \"O\"
    getscopeobject 0
    getlex \"Object\"
    pushscope
    getlex \"A\"
    pushscope
    getlex \"A\"
    newclass @B
    popscope
    popscope
    initproperty \"B\"
    getscopeobject 0
    getlex \"Object\"
    pushscope
    getlex \"O\"
    pushscope
    getlex \"B\"
    pushscope
    getlex \"B\"
    newclass @D
    popscope
    popscope
    popscope
    initproperty \"D\"
    returnvoid
.end
${classes}.script
  init @main
${script}.end
")
run(0 --no-natives -I ${WORK}/library.qbc -o ${WORK}/other_scopes ${WORK}/other_scopes.qbc)
file(READ ${WORK}/other_scopes/other_scopes-0.cpp other_scopes_code)
string(REGEX MATCHALL "aotNewClassOverBases\\([^;]*" over "${other_scopes_code}")
string(REGEX MATCHALL "aotNewClass\\([^;]*" plain "${other_scopes_code}")
list(LENGTH over over_count)
list(LENGTH plain plain_count)
if(NOT over_count EQUAL 0 OR NOT plain_count EQUAL 4)
  message(FATAL_ERROR "a class over another class's scope took its scopes from its base: ${over_count} over bases, ${plain_count} plain")
endif()
