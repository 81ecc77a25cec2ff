; Methods of a class A for the translated-code tests: each body exercises a
; part of the translation (loops and joins, lookupswitch, numbers, generic
; comparisons, slots, known-method calls, try regions, null checks).
.method @ai
  .body
    getlocal0
    pushbyte 42
    setproperty "x"
    returnvoid
.end
.method @ac
  .body
    returnvoid
.end
.method @main
  .body
    getlocal0
    pushscope
    getscopeobject 0
    getlex "Object"
    pushscope
    getlex "Object"
    newclass @A
    popscope
    initproperty "A"
    getscopeobject 0
    getlex "Object"
    pushscope
    getlex "A"
    pushscope
    getlex "A"
    newclass @B
    popscope
    popscope
    initproperty "B"
    returnvoid
.end
; sum(n:int):int, the sum of 0 .. n-1; the total's type changes in the loop.
.method @sum
  name "sum"
  returns "int"
  param "int"
  .body
    pushbyte 0
    setlocal2
    pushbyte 0
    setlocal3
    jump test
  again: label
    getlocal3
    convert_d
    getlocal2
    add
    setlocal3
    inclocal_i 2
  test:
    getlocal2
    getlocal1
    iflt again
    getlocal3
    returnvalue
.end
.method @classify
  name "classify"
  returns "String"
  param "int"
  .body
    getlocal1
    lookupswitch other zero one
  zero:
    pushstring "zero"
    returnvalue
  one:
    pushstring "one"
    returnvalue
  other:
    pushstring "many"
    returnvalue
.end
; mix(a, b, c) = a * b + c / 2 - a % 3
.method @mix
  name "mix"
  returns "Number"
  param "Number"
  param "int"
  param "uint"
  .body
    getlocal1
    getlocal2
    multiply
    getlocal3
    pushbyte 2
    divide
    add
    getlocal1
    pushbyte 3
    modulo
    subtract
    returnvalue
.end
; compare(a, b): 1 when a == b, | 2 when a < b, | 4 when a === b
.method @compare
  name "compare"
  returns "int"
  param * "v"
  param * "v"
  .body
    pushbyte 0
    setlocal3
    getlocal1
    getlocal2
    ifne n1
    getlocal3
    pushbyte 1
    bitor
    setlocal3
  n1:
    getlocal1
    getlocal2
    ifnlt n2
    getlocal3
    pushbyte 2
    bitor
    setlocal3
  n2:
    getlocal1
    getlocal2
    strictequals
    iffalse n3
    getlocal3
    pushbyte 4
    bitor
    setlocal3
  n3:
    getlocal3
    returnvalue
.end
; bump(d): this.x += d; returns this.x
.method @bump
  name "bump"
  returns "int"
  param "int"
  .body
    getlocal0
    getlocal0
    getproperty "x"
    getlocal1
    add_i
    setproperty "x"
    getlocal0
    getproperty "x"
    returnvalue
.end
; twice(k) = this.sum(k) + this.sum(k)
.method @twice
  name "twice"
  returns "int"
  param "int"
  .body
    getlocal0
    getlocal1
    callproperty "sum" 1
    getlocal0
    getlocal1
    callproperty "sum" 1
    add_i
    returnvalue
.end
; guard(v) throws v: a String is caught by the first clause (1), anything
; else by the second (2).
.method @guard
  name "guard"
  returns "int"
  param * "v"
  .body
  .handler from to catchString type "String"
  .handler from to catchAny
  from:
    getlocal1
    throw
  to:
    pushbyte 0
    returnvalue
  catchString:
    pop
    pushbyte 1
    returnvalue
  catchAny:
    pop
    pushbyte 2
    returnvalue
.end
; narrow(v) throws v and catches only Strings.
.method @narrow
  name "narrow"
  returns "int"
  param * "v"
  .body
  .handler from to catchString type "String"
  from:
    getlocal1
    throw
  to:
    pushbyte 0
    returnvalue
  catchString:
    pop
    pushbyte 1
    returnvalue
.end
; readOther(o:A) = o.x
.method @readOther
  name "readOther"
  returns "int"
  param "A"
  .body
    getlocal1
    getproperty "x"
    returnvalue
.end
; conv(v) = int(v) + Number(v), written as the conversion instructions
.method @conv
  name "conv"
  returns "Number"
  param * "v"
  .body
    getlocal1
    convert_i
    getlocal1
    convert_d
    add
    returnvalue
.end
; kinds(v) = 1 when v is a String, | 2 when v is an A, | 4 when v as A is not null
.method @kinds
  name "kinds"
  returns "int"
  param * "v"
  .body
    getlocal1
    istype "String"
    convert_i
    getlocal1
    istype "A"
    convert_i
    pushbyte 1
    lshift
    bitor
    getlocal1
    astype "A"
    pushnull
    ifstricteq done
    pushbyte 4
    bitor
  done:
    returnvalue
.end
; join(a, b) = a + b on untyped values; label(s, n) = s + n
.method @join
  name "join"
  param * "v"
  param * "v"
  .body
    getlocal1
    getlocal2
    add
    returnvalue
.end
.method @label
  name "label"
  returns "String"
  param "String"
  param "int"
  .body
    getlocal1
    getlocal2
    add
    returnvalue
.end
.class @A "A"
  extends "Object"
  iinit @ai
  cinit @ac
  slot "x" id 1 : "int"
  slot "name" id 2 : "String"
  slot "any" id 3
  slot "weight" id 4 : "Number"
  method "sum" disp 1 @sum
  method "classify" disp 2 @classify
  method "mix" disp 3 @mix
  method "compare" disp 4 @compare
  method "bump" disp 5 @bump
  method "twice" disp 6 @twice
  method "guard" disp 7 @guard
  method "narrow" disp 8 @narrow
  method "readOther" disp 9 @readOther
  method "conv" disp 10 @conv
  method "kinds" disp 11 @kinds
  method "join" disp 12 @join
  method "label" disp 13 @label
  method "literal" disp 30 @literal
  method "elements" disp 31 @elements
  method "tally" disp 32 @tally
  method "makeC" disp 33 @makeC
  method "sumValues" disp 34 @sumValues
  method "names" disp 35 @names
  method "caught" disp 36 @caught
  method "build" disp 37 @build
  method "buildProp" disp 38 @buildProp
  method "drop" disp 39 @drop
  method "descendants" disp 40 @descendants
  method "isLate" disp 41 @isLate
  method "asLate" disp 42 @asLate
  method "manyArgs" disp 43 @manyArgs
  method "qualified" disp 44 @qualified
  method "filtered" disp 47 @filtered
  method "nextIndex" disp 48 @nextIndex
  method "withDxns" disp 49 @withDxns
  method "peek" disp 50 @peek
  method "signs" disp 51 @signs
  method "viaStatic" disp 52 @viaStatic
  method "applied" disp 53 @applied
  method "put" disp 14 @put
  method "after" disp 15 @after
  method "rethrow" disp 16 @rethrow
  method "keep" disp 17 @keep
  method "weigh" disp 18 @weigh
  method "invoke" disp 19 @invoke
  method "scaled" disp 20 @scaled
  method "useScaled" disp 21 @useScaled
  method "missing" disp 22 @missing
.end
; put(o, k, v): o[k] = v; then 1 when k in o, | 2 when o instanceof
; Object's class... kept to what the library has: o[k] read back is v.
.method @put
  name "put"
  param * "v"
  param * "v"
  param * "v"
  .body
    getlocal1
    getlocal2
    getlocal3
    setproperty multinamel([package ""])
    getlocal2
    getlocal1
    in
    iffalse missing
    getlocal1
    getlocal2
    getproperty multinamel([package ""])
    returnvalue
  missing:
    pushnull
    returnvalue
.end
; after(v): a try region that does not throw, then a throw outside it,
; which its handler must not catch.
.method @after
  name "after"
  returns "int"
  param * "v"
  .body
  .handler from to caught
  from:
    getlocal1
    convert_d
    pop
  to:
    getlocal1
    throw
  caught:
    pop
    pushbyte 9
    returnvalue
.end
; rethrow(v): every way out throws.
.method @rethrow
  name "rethrow"
  param * "v"
  .body
  .handler from to caught type "String"
  from:
    getlocal1
    throw
  to:
    pushbyte 0
    returnvalue
  caught:
    throw
.end
; keep(s, v, w): stores the String, untyped and Number slots; returns name
.method @keep
  name "keep"
  returns "String"
  param "String"
  param * "v"
  param "Number"
  .body
    getlocal0
    getlocal1
    setproperty "name"
    getlocal0
    getlocal2
    setproperty "any"
    getlocal0
    getlocal3
    setproperty "weight"
    getlocal0
    getproperty "name"
    returnvalue
.end
; weigh() = this.weight * 2
.method @weigh
  name "weigh"
  returns "Number"
  .body
    getlocal0
    getproperty "weight"
    pushbyte 2
    multiply
    returnvalue
.end
; invoke(f, x) = f(x) with a null receiver
.method @invoke
  name "invoke"
  param * "v"
  param * "v"
  .body
    getlocal1
    pushnull
    getlocal2
    call 1
    returnvalue
.end
; scaled(a, b = 3) = a * b; useScaled(a) = this.scaled(a), its default taken
.method @scaled
  name "scaled"
  returns "int"
  param "int"
  param "int" = int 3
  .body
    getlocal1
    getlocal2
    multiply_i
    returnvalue
.end
.method @useScaled
  name "useScaled"
  returns "int"
  param "int"
  .body
    getlocal0
    getlocal1
    callproperty "scaled" 1
    getlocal0
    getlocal1
    pushbyte 10
    callproperty "scaled" 2
    add_i
    returnvalue
.end
; missing() = nowhere, a name no scope has
.method @missing
  name "missing"
  .body
    findpropstrict "nowhere"
    getproperty "nowhere"
    returnvalue
.end
; B's constructor runs A's.
.method @bi
  .body
    getlocal0
    constructsuper 0
    returnvoid
.end
; literal(v) = {a: 1, b: v, a: 2}: of a repeated name the first value stays.
.method @literal
  name "literal"
  param * "v"
  .body
    pushstring "a"
    pushbyte 1
    pushstring "b"
    getlocal1
    pushstring "a"
    pushbyte 2
    newobject 3
    returnvalue
.end
; elements(v) = [v, 1, .. 8], the byte-string descriptor form (nine values).
.method @elements
  name "elements"
  param * "v"
  .body
    getlocal1
    pushbyte 1
    pushbyte 2
    pushbyte 3
    pushbyte 4
    pushbyte 5
    pushbyte 6
    pushbyte 7
    pushbyte 8
    newarray 9
    returnvalue
.end
; tally(n:int):int keeps n in its activation's slot and reads it back + 1.
.method @tally
  name "tally"
  returns "int"
  param "int"
  flags need_activation
  .body
  .trait slot "count" id 1 : "int"
    getlocal0
    pushscope
    newactivation
    dup
    setlocal2
    pushscope
    getlocal2
    getlocal1
    setslot 1
    getlocal2
    getslot 1
    increment_i
    returnvalue
.end
; makeC(base) creates class C over the receiver's scope.
.method @makeC
  name "makeC"
  param * "v"
  .body
    getlocal1
    newclass @C
    returnvalue
.end
.method @ci
  .body
    getlocal0
    constructsuper 0
    returnvoid
.end
.method @cc
  .body
    returnvoid
.end
; sumValues(o): the sum of o's enumerable values, by for-in.
.method @sumValues
  name "sumValues"
  param * "o"
  .body
    pushbyte 0
    setlocal2
    getlocal1
    setlocal3
    pushbyte 0
    setlocal 4
    jump test
  again: label
    getlocal2
    getlocal3
    getlocal 4
    nextvalue
    add
    setlocal2
  test:
    hasnext2 3 4
    iftrue again
    getlocal2
    returnvalue
.end
; names(o): o's enumerable names, joined by for-in.
.method @names
  name "names"
  param * "o"
  .body
    pushstring ""
    setlocal2
    getlocal1
    setlocal3
    pushbyte 0
    setlocal 4
    jump test
  again: label
    getlocal2
    getlocal3
    getlocal 4
    nextname
    add
    setlocal2
  test:
    hasnext2 3 4
    iftrue again
    getlocal2
    returnvalue
.end
; caught(v) throws v and returns it from its catch variable's slot.
.method @caught
  name "caught"
  param * "v"
  .body
  .handler from to catch name "e"
  from:
    getlocal1
    throw
  to:
    pushnull
    returnvalue
  catch:
    newcatch 0
    dup
    setlocal2
    swap
    setslot 1
    getlocal2
    getslot 1
    returnvalue
.end
; build(c) = new c(); buildProp(o) = new o.C().
.method @build
  name "build"
  param * "c"
  .body
    getlocal1
    construct 0
    returnvalue
.end
.method @buildProp
  name "buildProp"
  param * "o"
  .body
    getlocal1
    constructprop "C" 0
    returnvalue
.end
; drop(o, k) = delete o[k]
.method @drop
  name "drop"
  returns "Boolean"
  param * "o"
  param * "k"
  .body
    getlocal1
    getlocal2
    deleteproperty multinamel([package ""])
    returnvalue
.end
; descendants(v) = v..x
.method @descendants
  name "descendants"
  param * "v"
  .body
    getlocal1
    getdescendants "x"
    returnvalue
.end
; isLate(v, c) = v is c; asLate(v, c) = v as c, with c a value.
.method @isLate
  name "isLate"
  returns "Boolean"
  param * "v"
  param * "c"
  .body
    getlocal1
    getlocal2
    istypelate
    returnvalue
.end
.method @asLate
  name "asLate"
  param * "v"
  param * "c"
  .body
    getlocal1
    getlocal2
    astypelate
    returnvalue
.end
; manyArgs(f) = f(1, .., 9), past the descriptor word.
.method @manyArgs
  name "manyArgs"
  param * "f"
  .body
    getlocal1
    pushnull
    pushbyte 1
    pushbyte 2
    pushbyte 3
    pushbyte 4
    pushbyte 5
    pushbyte 6
    pushbyte 7
    pushbyte 8
    pushbyte 9
    call 9
    returnvalue
.end
; qualified(o, ns) = o.ns::x
.method @qualified
  name "qualified"
  param * "o"
  param * "ns"
  .body
    getlocal1
    getlocal2
    getproperty rtqname("x")
    returnvalue
.end
; B's superSum(n) = super.sum(n), superX() = super.x
.method @superSum
  name "superSum"
  param "int" "n"
  .body
    getlocal0
    getlocal1
    callsuper "sum" 1
    returnvalue
.end
.method @superX
  name "superX"
  .body
    getlocal0
    getsuper "x"
    returnvalue
.end
; filtered(v) checks that v takes a filter and gives it back.
.method @filtered
  name "filtered"
  param * "v"
  .body
    getlocal1
    checkfilter
    returnvalue
.end
; nextIndex(o, i): hasnext's next index of o after i.
.method @nextIndex
  name "nextIndex"
  returns "int"
  param * "o"
  param "int" "i"
  .body
    getlocal1
    getlocal2
    hasnext
    returnvalue
.end
; withDxns(n) calls sum(n) late bound with "urn:x" as the default XML
; namespace.
.method @withDxns
  name "withDxns"
  flags set_dxns
  param * "n"
  .body
    dxns "urn:x"
    getlocal0
    getlocal1
    callproperty "sum" 1
    returnvalue
.end
; peek(a) reads the domain memory's int at a.
.method @peek
  name "peek"
  returns "int"
  param "int" "a"
  .body
    getlocal1
    li32
    returnvalue
.end
; signs(v) = sxi8(v) + sxi16(v) * 1000 + sxi1(v) * 100000000
.method @signs
  name "signs"
  returns "int"
  param "int" "v"
  .body
    getlocal1
    sxi8
    getlocal1
    sxi16
    pushshort 1000
    multiply_i
    add_i
    getlocal1
    sxi1
    pushint 100000000
    multiply_i
    add_i
    returnvalue
.end
; viaStatic(n) = sum(n) through the block's method slot.
.method @viaStatic
  name "viaStatic"
  param "int" "n"
  .body
    getlocal0
    getlocal1
    callstatic @sum 1
    returnvalue
.end
; applied(f, t) = f.<t>
.method @applied
  name "applied"
  param * "f"
  param * "t"
  .body
    getlocal1
    getlocal2
    applytype 1
    returnvalue
.end
.class @B "B"
  extends "A"
  iinit @bi
  method "superSum" disp 45 @superSum
  method "superX" disp 46 @superX
.end
.class @C "C"
  extends "Object"
  iinit @ci
  cinit @cc
.end
.script
  init @main
  class "A" id 1 @A
  class "B" id 2 @B
.end
