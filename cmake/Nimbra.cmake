# House rules shared by every component: warnings, sanitizers, and helpers for
# libraries, tests, benchmarks and fuzz targets.

add_library(nimbra_options INTERFACE)
target_compile_options(nimbra_options INTERFACE
  -Wall -Wextra -fno-omit-frame-pointer
  $<$<COMPILE_LANGUAGE:CXX>:-Wno-invalid-offsetof>)
target_include_directories(nimbra_options INTERFACE ${PROJECT_SOURCE_DIR})

if(NIMBRA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(NIMBRA_FUZZ)
  # Every library carries the coverage instrumentation that guides libFuzzer,
  # not only the fuzz target's own file.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(NIMBRA_TSAN)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()

# Under a sanitizer one translated case unit wants about 5 GB to compile
# (the content cases' units most), so as many of them at once as the build's
# -j allows would pass the memory of most machines: they share a pool sized
# by this machine's memory (Ninja only; other generators ignore it).
set(NIMBRA_CASE_BLOCK_POOL "")
if(NIMBRA_SANITIZE OR NIMBRA_TSAN)
  cmake_host_system_information(RESULT nimbra_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
  math(EXPR nimbra_case_jobs "${nimbra_memory_mib} / 5500")
  if(nimbra_case_jobs LESS 1)
    set(nimbra_case_jobs 1)
  endif()
  set_property(GLOBAL APPEND PROPERTY JOB_POOLS nimbra_case_blocks=${nimbra_case_jobs})
  set(NIMBRA_CASE_BLOCK_POOL nimbra_case_blocks)
  message(STATUS "Translated case units compile ${nimbra_case_jobs} at a time (${nimbra_memory_mib} MiB of memory)")
endif()

# The peers the tests compare against, found the same way on every machine.
# The one Python of every test, oracle and generator: Debian's, which has the
# numpy, scipy, shapely and PIL that scripts/install-deps installs (the first
# python3 on a fresh machine's PATH may have none of them). Tests read it as
# ${NIMBRA_PYTHON3} (CMake), $NIMBRA_PYTHON3 (scripts and C++ tests,
# tests/support/peer/Peer.h).
set(NIMBRA_PYTHON3 /usr/bin/python3 CACHE FILEPATH
  "The Python of the tests' oracles and the generators (Debian's, with the modules scripts/install-deps installs)")
set(Python3_EXECUTABLE ${NIMBRA_PYTHON3} CACHE FILEPATH "The Python of the generators: NIMBRA_PYTHON3")
# The name some folders knew it by.
set(NIMBRA_DEBIAN_PYTHON3 ${NIMBRA_PYTHON3})
# The npm peers (the Skia peer, gl-matrix), which make's set-up installs into
# the build with scripts/install-bench-peers, and Node finds through NODE_PATH.
set(NIMBRA_PEERS_DIR ${PROJECT_BINARY_DIR}/bench-peers)
set(NIMBRA_NODE_PATH "${NIMBRA_PEERS_DIR}/skia/node_modules:${NIMBRA_PEERS_DIR}/gl-matrix/node_modules")

# How many times slower a program runs in this build than in the default one:
# the window checks stretch their waits and pauses by it (NIMBRA_TIME_SCALE,
# scripts/tests/window/time-scale.sh), and nimbra_test_timeout the time
# limits of the tests that set one.
if(NIMBRA_TSAN)
  set(NIMBRA_TIME_SCALE 5)
elseif(NIMBRA_SANITIZE)
  set(NIMBRA_TIME_SCALE 3)
else()
  set(NIMBRA_TIME_SCALE 1)
endif()

# nimbra_test_timeout(VAR SECONDS): VAR is SECONDS stretched for this build.
function(nimbra_test_timeout var seconds)
  math(EXPR scaled "${seconds} * ${NIMBRA_TIME_SCALE}")
  set(${var} ${scaled} PARENT_SCOPE)
endfunction()

# Environment for every test: keep ASan's fake stacks off, since the collector
# scans the real machine stack for pointers; the leak check at its defaults,
# with its suppressions of blocks of libraries not ours
# (cmake/lsan.supp); ThreadSanitizer's suppressions
# of uninstrumented libraries (cmake/tsan.supp); the peers above; the runtime
# bundle of the source tree (its content UI strings); no display, so that a
# player that would open a window where one is named plays headless (the
# window checks name the virtual display they start).
set(NIMBRA_TEST_ENV
  "ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=1:abort_on_error=0"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp"
  "NIMBRA_TIME_SCALE=${NIMBRA_TIME_SCALE}"
  "NIMBRA_PYTHON3=${NIMBRA_PYTHON3}"
  "NODE_PATH=${NIMBRA_NODE_PATH}"
  "PYTHONPATH=${PROJECT_SOURCE_DIR}/scripts/tests/peer"
  "PYTHONDONTWRITEBYTECODE=1"
  "NIMBRA_BUNDLE_PATH=${PROJECT_SOURCE_DIR}/shell/bundle/Frameworks"
  "DISPLAY="
  "WAYLAND_DISPLAY=")

# nimbra_oracle_test(NAME name PEERS peer... COMMAND command... [ENV var=value...])
# A test that compares with peers (programs, python3:MODULE, node:MODULE):
# scripts/with-oracle runs it when they are there; without one it fails under
# CI=true and is skipped elsewhere, naming the peer.
function(nimbra_oracle_test)
  cmake_parse_arguments(A "" "NAME" "PEERS;COMMAND;ENV" ${ARGN})
  add_test(NAME ${A_NAME} COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-oracle ${A_PEERS} -- ${A_COMMAND})
  set_tests_properties(${A_NAME} PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT "${NIMBRA_TEST_ENV};${A_ENV}")
endfunction()

# Libraries compile as unity builds: their files go eight at a time into one
# translation unit, so the headers they share are read once a batch, not once
# a file (about a third of the compile time of a library). A file's internal
# names therefore have to differ from those of the files beside it.
# Test executables do the same four files a unit: a test file reads most of
# the floor it tests, which its neighbours read again (28 display tests took
# 68 s of processor time file by file, about half that four a unit).
option(NIMBRA_UNITY_BUILD "Compile libraries eight files a unit, tests four" ON)

# nimbra_library(NAME SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
function(nimbra_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC nimbra_options nimbra_bytes nimbra_escapes nimbra_xmlscan ${A_PUBLIC_DEPS} PRIVATE ${A_DEPS})
  if(NIMBRA_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  # The standard headers, precompiled once (cmake/pch).
  if(TARGET nimbra_library_pch)
    target_precompile_headers(${name} REUSE_FROM nimbra_library_pch)
  endif()
endfunction()

# Test code is compiled for a quick build: in the default (optimised) build
# it gets -Og, since its own code is thin and the libraries it calls keep
# their optimisation, and every test file reads GoogleTest and GoogleMock
# from one precompiled header (nimbra_test_pch, made in tests/pch),
# which is most of what a test file costs to compile otherwise.
set(NIMBRA_TEST_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo>:-Og>)
# The QL3 blocks that tests and benchmarks' default builds translate are
# compiled without optimisation: a translated block is long straight-line
# code, which -Og takes twice as long over as -O0 (39 s against 19 s for the
# display cases), while what a case runs is mostly the optimised libraries.
# Test sources themselves keep -Og: for them, with GoogleTest's inline
# templates, -O0 is slower to compile, not faster. Unoptimised, a translated
# method's frame is up to ten times larger (11.7 KB against 1 KB for the
# game's largest), so a folder whose blocks run deep call chains or on a
# small stack (the game's and the tween library's cases, the stack cases)
# sets NIMBRA_TEST_BLOCKS_OPTIMISED before its blocks and keeps -Og.
# The address sanitizer's build compiles them unoptimised too: at its -O1 a
# library's part of translated cases took more than 14 minutes and 6 GB
# (lib_display_cases-0.cpp), unoptimised 51 s and 3 GB.
if(NIMBRA_SANITIZE AND NOT NIMBRA_FUZZ)
  set(NIMBRA_TEST_BLOCK_COMPILE_OPTIONS -O0)
else()
  set(NIMBRA_TEST_BLOCK_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo>:-O0>)
endif()

# nimbra_test(NAME SOURCES ... [LIBS ...] [ENV ...])
# A GoogleTest executable whose tests are discovered when ctest runs.
function(nimbra_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE nimbra_options nimbra_bytes nimbra_escapes nimbra_test_peer nimbra_test_scratch ${A_LIBS}
    GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_options(${name} PRIVATE ${NIMBRA_TEST_COMPILE_OPTIONS})
  if(NIMBRA_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 4)
  endif()
  if(TARGET nimbra_test_pch)
    target_precompile_headers(${name} REUSE_FROM nimbra_test_pch)
  endif()
  # The tests' environment goes in as the runner of every discovered test
  # (env VAR=VALUE... test): a list given as the ENVIRONMENT property
  # through gtest_discover_tests arrives cut to its first entry.
  set(runner /usr/bin/env ${NIMBRA_TEST_ENV} ${A_ENV})
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${runner}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
endfunction()

# nimbra_bench(bench_NAME SOURCES ... [LIBS ...])
# A Google Benchmark executable; `make bench` runs every one of them.
function(nimbra_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE nimbra_options ${A_LIBS} bench_support
    benchmark::benchmark Threads::Threads)
  # `make bench` measures the release build; the default build only keeps
  # the benchmarks compiling, so their own code gets the tests' flags there.
  target_compile_options(${name} PRIVATE ${NIMBRA_TEST_COMPILE_OPTIONS})
  # The headers every benchmark reads, precompiled once (bench/pch).
  if(TARGET nimbra_bench_pch)
    target_precompile_headers(${name} REUSE_FROM nimbra_bench_pch)
  endif()
endfunction()

# nimbra_fuzzer(fuzz_NAME SOURCES ... [LIBS ...] CORPUS dir... [DICT file]
#               [OPTIONS flag...] [REGRESSIONS dir])
# The sources define LLVMFuzzerTestOneInput. In a normal build the target is
# linked with a replay driver and registered as a test that runs every file of
# the seed corpus; with NIMBRA_FUZZ (clang) it is a real libFuzzer binary.
# The seed corpus is every file of the CORPUS folders (or files). DICT is
# the format's dictionary of magic values; OPTIONS are libFuzzer
# flags of this target (-detect_leaks=0 for a target over one long-lived
# VM, whose garbage its collector frees later, not within the input).
# REGRESSIONS holds inputs that once failed; the replay test runs them before
# the seed corpus, in the same process.
function(nimbra_fuzzer name)
  cmake_parse_arguments(A "" "DICT;REGRESSIONS" "SOURCES;LIBS;OPTIONS;CORPUS" ${ARGN})
  if(NIMBRA_FUZZ)
    add_executable(${name} ${A_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    # The replay driver (tests/support/fuzz) is compiled once for every
    # target.
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE nimbra_fuzz_replay)
  endif()
  target_link_libraries(${name} PRIVATE nimbra_options nimbra_test_scratch ${A_LIBS})
  # `make fuzz` builds the target `fuzzers`: every fuzz target, nothing else.
  set_property(GLOBAL APPEND PROPERTY NIMBRA_FUZZERS ${name})
  # scripts/run-fuzzers finds the seed corpus, the dictionary and the flags
  # through these files.
  list(JOIN A_CORPUS "\n" corpus)
  file(GENERATE OUTPUT $<TARGET_FILE:${name}>.corpus CONTENT "${corpus}\n")
  set(flags ${A_OPTIONS})
  if(A_DICT)
    get_filename_component(dict ${A_DICT} ABSOLUTE)
    list(APPEND flags -dict=${dict})
  endif()
  list(JOIN flags " " flags)
  file(GENERATE OUTPUT $<TARGET_FILE:${name}>.options CONTENT "${flags}")
  if(NOT NIMBRA_FUZZ)
    # The fuzz build compiles the target with clang: the test clang_syntax
    # keeps every source of every fuzz target acceptable to clang in this
    # build too (a file costs about a second).
    foreach(src IN LISTS A_SOURCES)
      get_filename_component(path ${src} ABSOLUTE)
      set_property(GLOBAL APPEND PROPERTY NIMBRA_CLANG_CHECK_SOURCES ${path})
    endforeach()
    # The saved inputs first, each on a target as fresh as when it was
    # saved (a target that keeps state across inputs may not fail on one
    # after the seeds).
    add_test(NAME ${name}.seed_corpus COMMAND ${name} ${A_REGRESSIONS} ${A_CORPUS})
    set_tests_properties(${name}.seed_corpus PROPERTIES ENVIRONMENT "${NIMBRA_TEST_ENV}")
  endif()
endfunction()

# nimbra_ql3_block_options(TARGET): the compile options of translated
# blocks for a library of them in this folder; TARGET_IS_TEST_CODE in the
# caller's scope is TRUE when the folder is a test's or a benchmark's.
# A test's block is compiled as test code is: what it checks is what the
# translator wrote, not how fast the compiler made it. So is a benchmark's
# in the default build, which only keeps it building (`make bench`
# measures the release build, where the options are empty).
macro(nimbra_ql3_block_options target)
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(TARGET_IS_TEST_CODE FALSE)
  if(NIMBRA_TEST_BLOCKS_OPTIMISED AND _rel MATCHES "(^|/)tests(/|$)")
    set(TARGET_IS_TEST_CODE TRUE)
    target_compile_options(${target} PRIVATE ${NIMBRA_TEST_COMPILE_OPTIONS})
    if(TARGET nimbra_aot_test_pch_og)
      target_precompile_headers(${target} REUSE_FROM nimbra_aot_test_pch_og)
    endif()
  elseif(_rel MATCHES "(^|/)tests(/|$)" OR _rel MATCHES "^bench(/|$)")
    set(TARGET_IS_TEST_CODE TRUE)
    target_compile_options(${target} PRIVATE ${NIMBRA_TEST_BLOCK_COMPILE_OPTIONS})
    if(TARGET nimbra_aot_test_pch)
      target_precompile_headers(${target} REUSE_FROM nimbra_aot_test_pch)
    endif()
  endif()
endmacro()

# nimbra_ql3_block(NAME SOURCES file.ql... [IMPORTS block...]
#                  [NATIVE_HEADERS header...] [LIBS target...] [KEEP_GOING]
#                  [CLASS_ORDER file] [PARTS n])
# QL3 sources to a linked block: qlc compiles them into NAME.qbc (after the
# imported blocks), qaot translates that into C++ (its methods, invokers,
# descriptor, native tables and thunks, namespace qvmplus::aot::NAME), and
# the C++ becomes the static library NAME, with the generated header NAME.h
# on its include path. NATIVE_HEADERS declare the C++ halves of the block's
# natives (paths as the thunks include them, from the project's root); LIBS
# are the targets that define them. The reference content carries in the
# block's place is the target's property QL3_BLOCK_REFERENCE. An
# import is another block of this function (by name; its library is linked)
# or a .qbc file. Everything is rebuilt when a source, an imported block or
# one of the tools changes. The block's file is the target's property
# QL3_BLOCK_QBC. A method the translator refuses fails the build, naming it;
# with KEEP_GOING such methods are left without compiled code, with a
# warning. CLASS_ORDER is a file (or a generated one) that fixes the order of
# the block's classes (qlc --class-order); PARTS spreads the translated
# methods over that many files, compiled in parallel. With INTO, the
# translated files become sources of that existing library (nimbra_case_suite
# makes one for its cases) instead of a library of their own, and go to
# OUT_SOURCES in the caller's scope; no target NAME is made then.
# A test's or a benchmark's block of one part is compiled as one unit (its
# methods, descriptor and native tables): each file would otherwise read the
# runtime's headers and emit their inline functions again.
function(nimbra_ql3_block name)
  cmake_parse_arguments(A "KEEP_GOING" "CLASS_ORDER;PARTS;INTO;OUT_SOURCES" "SOURCES;IMPORTS;NATIVE_HEADERS;LIBS" ${ARGN})
  if(NOT A_PARTS)
    set(A_PARTS 1)
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/ql3/${name})
  set(qbc ${out}/${name}.qbc)
  set(flags "")
  set(depends "")
  set(links "")
  foreach(imp IN LISTS A_IMPORTS)
    if(TARGET ${imp})
      get_target_property(file ${imp} QL3_BLOCK_QBC)
      list(APPEND links ${imp})
    else()
      set(file ${imp})
    endif()
    list(APPEND flags -I ${file})
    list(APPEND depends ${file})
  endforeach()
  set(sources "")
  foreach(src IN LISTS A_SOURCES)
    get_filename_component(path ${src} ABSOLUTE)
    list(APPEND sources ${path})
  endforeach()
  set(order "")
  if(A_CLASS_ORDER)
    set(order --class-order ${A_CLASS_ORDER})
  endif()
  add_custom_command(
    OUTPUT ${qbc}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND qlc ${flags} ${order} ${sources} -o ${qbc}
    DEPENDS qlc ${sources} ${depends} ${A_CLASS_ORDER}
    COMMENT "Compiling the QL3 block ${name}")
  set(headers "")
  if(A_KEEP_GOING)
    list(APPEND headers --keep-going)
  endif()
  foreach(h IN LISTS A_NATIVE_HEADERS)
    list(APPEND headers --native-header ${h})
  endforeach()
  set(parts "")
  math(EXPR last "${A_PARTS} - 1")
  foreach(k RANGE ${last})
    list(APPEND parts ${out}/${name}-${k}.cpp)
  endforeach()
  set(generated ${out}/${name}.h ${parts} ${out}/${name}-block.cpp ${out}/${name}-natives.cpp
    ${out}/${name}.ref)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND qaot ${flags} ${headers} --parts ${A_PARTS} --name ${name} -o ${out} ${qbc}
    DEPENDS qaot ${qbc} ${depends}
    COMMENT "Translating the QL3 block ${name}")
  set(translated ${parts} ${out}/${name}-block.cpp ${out}/${name}-natives.cpp)
  if(A_INTO)
    target_sources(${A_INTO} PRIVATE ${translated})
    if(A_OUT_SOURCES)
      set(${A_OUT_SOURCES} ${translated} PARENT_SCOPE)
    endif()
    return()
  endif()
  add_library(${name} STATIC ${translated})
  target_include_directories(${name} PUBLIC ${out})
  target_link_libraries(${name} PUBLIC nimbra_options vm_runtime ${links} ${A_LIBS})
  nimbra_ql3_block_options(${name})
  # A test's block of several parts holds the cases' long main methods: under
  # a sanitizer its parts share the case units' pool.
  if(NIMBRA_CASE_BLOCK_POOL AND TARGET_IS_TEST_CODE AND A_PARTS GREATER 1)
    set_target_properties(${name} PROPERTIES JOB_POOL_COMPILE ${NIMBRA_CASE_BLOCK_POOL})
  endif()
  if(TARGET_IS_TEST_CODE AND A_PARTS EQUAL 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  endif()
  set_target_properties(${name} PROPERTIES QL3_BLOCK_QBC ${qbc} QL3_BLOCK_REFERENCE ${out}/${name}.ref
    QL3_BLOCK_DIR ${out})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/NamedCases.cmake)

# nimbra_case_suite(EXE PREFIX block_prefix TEST_PREFIX test_prefix
#                   RUNNER runner.cpp IMPORTS block... LINK target...
#                   [BEFORE file.ql...])
# An expected-output suite of this directory: every NAME.ql here becomes
# the block PREFIXNAME (the BEFORE sources, then the case, over IMPORTS), all
# linked into EXE with the RUNNER and the table of their blocks
# (tests/support/CaseTable.h), one ctest test TEST_PREFIXNAME a case:
# EXE --case NAME --dir THIS_DIRECTORY. Cases listed in this directory's
# expected-failures.txt ("NAME | reason"), if it has one, run with
# --expect-failure REASON; a reason starting with "does not build:" keeps
# the case out of the build, its test disabled. The case names go to
# EXE_CASES and each listed reason to EXE_REASON_NAME in the caller's scope.
# The cases' translated blocks are one library, EXE_blocks, compiled several
# cases a unit: a small case's own code is a fraction of what its unit
# costs (the PCH loaded, the runtime's inline functions emitted), so eight
# content cases take 2.7 s together and 6.7 s one by one. A unit takes cases
# until their script text (the BEFORE sources included) reaches 32 KB, at
# most eight: a case that brings a whole program stays alone, so that the
# large ones still compile side by side.
#
# NIMBRA_CASES (a cache list of test names, such as content.context3d_qtf)
# narrows every suite to the cases named there and those their NAME.args
# write beside them (--beside-case): the others get no block and no test,
# so one case's runner builds in minutes where a sanitizer build of every
# case takes an hour. Empty, the default, builds every case.
set(NIMBRA_CASES "" CACHE STRING
  "Test names of the expected-output cases to build (empty: every case)")
function(nimbra_case_suite exe)
  cmake_parse_arguments(A "" "PREFIX;TEST_PREFIX;RUNNER" "IMPORTS;LINK;BEFORE" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB cases CONFIGURE_DEPENDS ${dir}/*.ql)
  set(listed "")
  if(EXISTS ${dir}/expected-failures.txt)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/expected-failures.txt)
    file(STRINGS ${dir}/expected-failures.txt listed REGEX "^[A-Za-z0-9_]+ *\\|")
  endif()
  set(table "")
  set(decls "")
  set(libs "")
  set(built "")
  set(blocks ${exe}_blocks)
  set(before_bytes 0)
  foreach(before IN LISTS A_BEFORE)
    get_filename_component(path ${before} ABSOLUTE)
    file(SIZE ${path} size)
    math(EXPR before_bytes "${before_bytes} + ${size}")
  endforeach()
  if(NIMBRA_CASES)
    nimbra_named_cases(cases ${dir} ${A_TEST_PREFIX} ${cases})
  endif()
  set(unit 0)
  set(unit_cases 0)
  set(unit_bytes 0)
  foreach(src IN LISTS cases)
    get_filename_component(name ${src} NAME_WE)
    set(reason "")
    foreach(line IN LISTS listed)
      if(line MATCHES "^${name} *\\| *(.*)$")
        set(reason "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    list(APPEND built ${name})
    set(reason_${name} "${reason}")
    set(${exe}_REASON_${name} "${reason}" PARENT_SCOPE)
    if(reason MATCHES "^does not build:")
      continue()
    endif()
    if(NOT TARGET ${blocks})
      add_library(${blocks} STATIC)
      set(imported "")
      foreach(imp IN LISTS A_IMPORTS)
        if(TARGET ${imp})
          list(APPEND imported ${imp})
        endif()
      endforeach()
      target_link_libraries(${blocks} PUBLIC nimbra_options vm_runtime ${imported})
      nimbra_ql3_block_options(${blocks})
      # The include check reads the cases' folders (ql3/BLOCK) as the
      # library's own.
      set_target_properties(${blocks} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP
        QL3_BLOCK_DIR ${CMAKE_CURRENT_BINARY_DIR}/ql3)
      if(NIMBRA_CASE_BLOCK_POOL)
        set_target_properties(${blocks} PROPERTIES JOB_POOL_COMPILE ${NIMBRA_CASE_BLOCK_POOL})
      endif()
      list(APPEND libs ${blocks})
    endif()
    file(SIZE ${src} size)
    math(EXPR case_bytes "${before_bytes} + ${size}")
    math(EXPR with_case "${unit_bytes} + ${case_bytes}")
    if(unit_cases GREATER 0 AND (unit_cases EQUAL 8 OR with_case GREATER 32768))
      math(EXPR unit "${unit} + 1")
      set(unit_cases 0)
      set(unit_bytes 0)
    endif()
    math(EXPR unit_cases "${unit_cases} + 1")
    math(EXPR unit_bytes "${unit_bytes} + ${case_bytes}")
    set(block ${A_PREFIX}${name})
    nimbra_ql3_block(${block} SOURCES ${A_BEFORE} ${src} IMPORTS ${A_IMPORTS} KEEP_GOING
      INTO ${blocks} OUT_SOURCES translated)
    set_source_files_properties(${translated} PROPERTIES UNITY_GROUP ${exe}_${unit})
    string(APPEND decls "namespace qvmplus::aot::${block} {\nextern const AotBlockInfo blockInfo;\nextern const uint8_t blockReference[24];\n}\n")
    string(APPEND table "    {\"${name}\", &qvmplus::aot::${block}::blockInfo, qvmplus::aot::${block}::blockReference},\n")
  endforeach()
  file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${dir})
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${exe}-table.cpp CONTENT
"// The suite's cases, generated from the .ql files of @where@.
#include \"tests/support/CaseTable.h\"

@decls@
const qvmplus::CaseBlock qvmplus::kCaseBlocks[] = {
@table@    {nullptr, nullptr, nullptr},
};
" @ONLY)
  add_executable(${exe} ${A_RUNNER} ${CMAKE_CURRENT_BINARY_DIR}/${exe}-table.cpp)
  target_link_libraries(${exe} PRIVATE nimbra_options nimbra_expected_output ${A_LINK} ${libs})
  foreach(name IN LISTS built)
    set(args --case ${name} --dir ${dir})
    if(reason_${name})
      list(APPEND args --expect-failure "${reason_${name}}")
    endif()
    add_test(NAME ${A_TEST_PREFIX}${name} COMMAND ${exe} ${args})
    # A case played with a collection on every allocation (its NAME.args)
    # is slow, the more so in a sanitizer build.
    set(timeout 60)
    if(EXISTS ${dir}/${name}.args)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/${name}.args)
      file(READ ${dir}/${name}.args case_args)
      if(case_args MATCHES "--collect-always")
        set(timeout 300)
      endif()
    endif()
    nimbra_test_timeout(timeout ${timeout})
    set_tests_properties(${A_TEST_PREFIX}${name} PROPERTIES ENVIRONMENT "${NIMBRA_TEST_ENV}" TIMEOUT ${timeout})
    if(reason_${name} MATCHES "^does not build:")
      set_tests_properties(${A_TEST_PREFIX}${name} PROPERTIES DISABLED TRUE)
    endif()
  endforeach()
  set(${exe}_CASES ${built} PARENT_SCOPE)
endfunction()

# nimbra_player_library(NAME MANIFEST file.def SOURCES file.ql...
#                       [NATIVE_HEADERS header...] [LIBS target...] [PARTS n])
# A player class library block: the sources (every lib/<area>/*.ql) compiled
# over the builtin block by nimbra_ql3_block, their classes in the order of
# the manifest's PLAYER_CLASS_ENTRY rows, and the build failing unless the
# block's classes are the manifest's rows and back (name, source, native
# class and instance types). PARTS spreads its translated methods over that
# many files, as for nimbra_ql3_block.
function(nimbra_player_library name)
  cmake_parse_arguments(A "" "MANIFEST;PARTS" "SOURCES;NATIVE_HEADERS;LIBS" ${ARGN})
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/manifest-${name})
  get_filename_component(manifest ${A_MANIFEST} ABSOLUTE)
  add_custom_command(
    OUTPUT ${gen}/class-order.txt
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}
    COMMAND qmanifest --library-order ${manifest} ${gen}/class-order.txt
    DEPENDS qmanifest ${manifest}
    COMMENT "Writing the class order of ${name}")
  set(sources "")
  foreach(src IN LISTS A_SOURCES)
    get_filename_component(path ${src} ABSOLUTE)
    list(APPEND sources ${path})
  endforeach()
  nimbra_ql3_block(${name} SOURCES ${sources} IMPORTS builtin
    CLASS_ORDER ${gen}/class-order.txt
    PARTS ${A_PARTS}
    NATIVE_HEADERS ${A_NATIVE_HEADERS}
    LIBS ${A_LIBS})
  get_target_property(qbc ${name} QL3_BLOCK_QBC)
  add_custom_command(
    OUTPUT ${gen}/manifest.checked
    COMMAND qmanifest --library-check ${manifest} ${qbc} ${gen}/manifest.checked ${sources}
    DEPENDS qmanifest ${qbc} ${manifest}
    COMMENT "Checking ${name} against its class manifest")
  add_custom_target(${name}_manifest_check DEPENDS ${gen}/manifest.checked)
  add_dependencies(${name} ${name}_manifest_check)
  set_target_properties(${name} PROPERTIES QL3_LIBRARY_MANIFEST ${manifest} QL3_LIBRARY_SOURCES "${sources}")
endfunction()

# nimbra_static_closure(OUT target...): the static libraries of this build
# that the targets stand on, the targets included, each once, in the order
# they are first reached. Shared runtimes take them whole.
function(nimbra_static_closure out)
  set(seen "")
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue item)
    # $<LINK_ONLY:x> and the like name x.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(type ${item} TYPE)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      if(NOT (type STREQUAL "INTERFACE_LIBRARY" AND property STREQUAL "LINK_LIBRARIES"))
        get_target_property(deps ${item} ${property})
        if(deps)
          list(APPEND queue ${deps})
        endif()
      endif()
    endforeach()
  endwhile()
  set(result "")
  foreach(item IN LISTS seen)
    get_target_property(type ${item} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND result ${item})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# nimbra_allowed_programs(TARGET [PROGRAMS path...])
# The programs the executable's native processes may start
# (shell/player/ProgramTaskHandler.h), by absolute path. Without
# the call an executable starts none.
function(nimbra_allowed_programs target)
  cmake_parse_arguments(A "" "" "PROGRAMS" ${ARGN})
  set(rows "")
  foreach(program IN LISTS A_PROGRAMS)
    if(NOT program MATCHES "^/[^\"\\]*$")
      message(FATAL_ERROR "nimbra_allowed_programs(${target}): '${program}' is not an absolute path")
    endif()
    string(APPEND rows "    \"${program}\",\n")
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}-allowed-programs.cpp)
  file(GENERATE OUTPUT ${out} CONTENT
"// Generated by nimbra_allowed_programs: the programs ${target} may start.
#include \"shell/player/ProgramTaskHandler.h\"

namespace ctshell {

extern const char* const builtInAllowedPrograms[] = {
${rows}    nullptr,
};

} // namespace ctshell
")
  target_sources(${target} PRIVATE ${out})
  set_source_files_properties(${out} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# nimbra_extension_symbols(TARGET [ENTRIES symbol...])
# The executable's table of the native entry points of the extensions it
# links (shell/player/StaticExtensionSymbols.h): one {name, entry}
# pair per symbol, each a C function the linked extensions define, then the
# end pair. Without entries the table holds only the end pair.
function(nimbra_extension_symbols target)
  cmake_parse_arguments(A "" "" "ENTRIES" ${ARGN})
  set(declarations "")
  set(rows "")
  foreach(entry IN LISTS A_ENTRIES)
    if(NOT entry MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR "nimbra_extension_symbols(${target}): '${entry}' is not a C symbol name")
    endif()
    string(APPEND declarations "extern \"C\" void ${entry}();\n")
    string(APPEND rows "    {\"${entry}\", reinterpret_cast<void*>(&${entry})},\n")
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}-extension-symbols.cpp)
  file(GENERATE OUTPUT ${out} CONTENT
"// Generated by nimbra_extension_symbols: the native entry points linked into ${target}.
#include \"shell/player/StaticExtensionSymbols.h\"

${declarations}
namespace ctshell {

extern const StaticExtensionSymbol staticExtensionSymbols[] = {
${rows}    {nullptr, nullptr},
};

} // namespace ctshell
")
  target_sources(${target} PRIVATE ${out})
  # It declares the entries as bare C functions, which a test beside it in a
  # unity file declares with their real types.
  set_source_files_properties(${out} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
