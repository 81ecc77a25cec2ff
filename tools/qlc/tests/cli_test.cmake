# Runs qlc as a user would and checks exit codes and output.
#   cmake -DQLC=... -DCORPUS=... -DWORK=... -P cli_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run expected_code)
  execute_process(COMMAND ${QLC} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL expected_code)
    message(FATAL_ERROR "qlc ${ARGN}: exit ${code}, expected ${expected_code}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_match text pattern)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "expected output matching '${pattern}', got:\n${text}")
  endif()
endfunction()

set(valid ${CORPUS}/valid/TweenCore.ql ${CORPUS}/valid/SimpleTimeline.ql)

# The definitions the corpus imports from the libraries, as a block.
run(0 ${SUPPORT}/Stubs.ql -o ${WORK}/stubs.qbc)

# Checking valid files: silent success.
run(0 -I ${WORK}/stubs.qbc ${valid})
if(NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "qlc printed something for valid files:\n${out}${err}")
endif()

# The syntax tree of each file.
run(0 --dump-ast ${CORPUS}/valid/SimpleTimeline.ql)
expect_match("${out}" "^\\(Program @1:1\n  \\(Package @1:1 velmora.core\n    \\(Class @2:5 SimpleTimeline \\[public\\] \\(extends TweenCore\\)")

# The whole tree of a small file, positions checked by hand.
file(WRITE ${WORK}/small.ql
"package p {
  public class C extends B {
    [M(k = \"v\")]
    static var n: int = 1 + 2
    function get x(): Number { return n }
  }
}
for each (var v in list) trace(v)
")
run(0 --dump-ast ${WORK}/small.ql)
set(expected
"(Program @1:1
  (Package @1:1 p
    (Class @2:3 C [public] (extends B)
      (Var @3:5 [static] (Binding @4:16 n int (+ @4:25 1 2))
        (Metadata @3:5 M k=\"v\"))
      (Function @5:5 x get (Returns Number)
        (Block @5:30
          (Return @5:32 (Name @5:39 n))))))
  (ForEach @8:1 (Var @8:11 (Binding @8:15 v)) (Name @8:20 list)
    (Expr @8:26 (Call @8:26 (Name @8:26 trace) (Name @8:32 v)))))
")
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "dump of small.ql:\n${out}\nexpected:\n${expected}")
endif()

# Errors: file:line:column, the line, a caret; several per run; exit 1.
file(WRITE ${WORK}/bad.ql "var x = 1 2\nclass {}\n")
run(1 ${WORK}/bad.ql)
expect_match("${err}" "bad.ql:1:11: error: expected ';' but found '2'\nvar x = 1 2\n          \\^\n")
expect_match("${err}" "bad.ql:2:7: error: expected a class name but found '{'\nclass {}\n      \\^\n")
expect_match("${err}" "2 errors generated")

# A block is written; a second block compiles against it, and the
# disassembler reads both back.
file(WRITE ${WORK}/lib.ql "package lib { public class Base { public function Base(n: int) {} public function m(): int { return 1; } } }\n")
file(WRITE ${WORK}/app.ql "package app { import lib.Base; public class App extends Base { public function App() { super(2); } override public function m(): int { return 2; } } }\n")
run(0 ${WORK}/lib.ql -o ${WORK}/lib.qbc)
run(0 -I ${WORK}/lib.qbc ${WORK}/app.ql -o ${WORK}/app.qbc)
execute_process(COMMAND ${QBCDUMP} --strict ${WORK}/app.qbc RESULT_VARIABLE code OUTPUT_VARIABLE dump)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "qbcdump cannot read the compiled block")
endif()
expect_match("${dump}" "extends qname\\(package \"lib\", \"Base\"\\)")
# The same sources give the same bytes.
run(0 -I ${WORK}/lib.qbc ${WORK}/app.ql -o ${WORK}/app2.qbc)
file(SHA256 ${WORK}/app.qbc h1)
file(SHA256 ${WORK}/app2.qbc h2)
if(NOT h1 STREQUAL h2)
  message(FATAL_ERROR "two runs gave different blocks")
endif()

# Without the library the base class is unknown, and nothing is written.
run(1 ${WORK}/app.ql -o ${WORK}/none.qbc)
expect_match("${err}" "app.ql:1:[0-9]+: error: unknown type 'Base'")
if(EXISTS ${WORK}/none.qbc)
  message(FATAL_ERROR "qlc wrote ${WORK}/none.qbc after an error")
endif()

# A 24-byte reference names a compiled-in block but holds no definitions.
run(1 -I ${FIXTURES}/reference.qbc ${WORK}/lib.ql -o ${WORK}/none.qbc)
expect_match("${err}" "reference.qbc is a reference to a compiled-in block, not a block")

# A file that is not a block cannot be compiled against.
run(1 -I ${WORK}/bad.ql ${valid} -o ${WORK}/out.qbc)
expect_match("${err}" "bad.ql is not a valid block")
if(EXISTS ${WORK}/out.qbc)
  message(FATAL_ERROR "qlc wrote ${WORK}/out.qbc")
endif()

# Missing files and bad command lines.
run(1 ${WORK}/missing.ql)
expect_match("${err}" "missing.ql: cannot open file")
run(1 ${WORK})
expect_match("${err}" "is a directory")
run(1 -I ${WORK}/missing.qbc ${valid})
expect_match("${err}" "cannot read block")
run(2)
expect_match("${err}" "no input files")
run(2 --frobnicate ${valid})
expect_match("${err}" "unknown option --frobnicate")
run(2 ${valid} -o)
expect_match("${err}" "missing file name after -o")
run(0 --help)
expect_match("${out}" "usage: qlc")

# --class-order: the listed classes first, in the file's order, the others
# after them; the entry script still creates its classes in source order.
file(WRITE ${WORK}/first.ql "package p { public class Base {} public interface I {} }\n")
file(WRITE ${WORK}/entry.ql
"package { public class Root {} }
package p { public class Derived extends Base implements I {} }
class Tail extends Root {}
")
file(WRITE ${WORK}/order.txt "# the layout\nRoot\n\n  p:Base  \np:I\nTail\n")
run(0 --class-order ${WORK}/order.txt ${WORK}/first.ql ${WORK}/entry.ql -o ${WORK}/ordered.qbc)
execute_process(COMMAND ${QBCDUMP} ${WORK}/ordered.qbc OUTPUT_VARIABLE dump)
expect_match("${dump}" "class qname\\(package \"\", \"Root\"\\) id 0 class @c0")
expect_match("${dump}" "class qname\\(package \"p\", \"Base\"\\) id 0 class @c1")
expect_match("${dump}" "class qname\\(package \"p\", \"I\"\\) id 0 class @c2")
expect_match("${dump}" "class qname\\(internal \"\", \"Tail\"\\) id 0 class @c3")
expect_match("${dump}" "class qname\\(package \"p\", \"Derived\"\\) id 0 class @c4")
# The entry script makes Root, then Derived, then Tail (its source order).
expect_match("${dump}" "newclass @c0.*newclass @c4.*newclass @c3")
# A class listed before its base, a name no file defines, a repeated name.
file(WRITE ${WORK}/order-bad.txt "p:Derived\np:Base\n")
run(1 --class-order ${WORK}/order-bad.txt ${WORK}/first.ql ${WORK}/entry.ql -o ${WORK}/none.qbc)
expect_match("${err}" "entry.ql:2:26: error: class 'Derived' comes before 'Base' in the class order")
expect_match("${err}" "class 'Derived' comes before 'I' in the class order")
file(WRITE ${WORK}/order-unknown.txt "Root\nq:Nowhere\nRoot\n")
run(1 --class-order ${WORK}/order-unknown.txt ${WORK}/first.ql ${WORK}/entry.ql -o ${WORK}/none.qbc)
expect_match("${err}" "order-unknown.txt: class 'q:Nowhere' of the class order is not defined")
expect_match("${err}" "class 'Root' is listed twice in the class order")
if(EXISTS ${WORK}/none.qbc)
  message(FATAL_ERROR "qlc wrote ${WORK}/none.qbc after a class-order error")
endif()
run(1 --class-order ${WORK}/missing.txt ${WORK}/first.ql)
expect_match("${err}" "cannot read the class order")
run(2 ${WORK}/first.ql --class-order)
expect_match("${err}" "missing file name after --class-order")

# A private definition of a file's script is in a namespace of that file:
# the file uses it, another file of the block does not see it.
file(WRITE ${WORK}/hidden.ql "private class Hidden {}\nprivate var count: int = 1\nvar h: Hidden = new Hidden()\ncount++\n")
file(WRITE ${WORK}/other.ql "var h: Hidden = null\n")
run(0 ${WORK}/hidden.ql -o ${WORK}/hidden.qbc)
execute_process(COMMAND ${QBCDUMP} ${WORK}/hidden.qbc OUTPUT_VARIABLE dump)
expect_match("${dump}" "class qname\\(private [^,]*, \"Hidden\"\\)")
expect_match("${dump}" "slot qname\\(private [^,]*, \"count\"\\)")
run(1 ${WORK}/hidden.ql ${WORK}/other.ql -o ${WORK}/none.qbc)
expect_match("${err}" "other.ql:1:8: error: unknown type 'Hidden'")
