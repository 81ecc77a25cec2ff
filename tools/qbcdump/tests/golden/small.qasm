; A small block for the printer's golden test: a class with a slot, a
; method and a static constant, a script, and a body with a loop, a switch
; and an exception handler.
.metadata @ev "Event" "name"="tick"

.method @tick
  name "tick"
  returns "int"
  param "int" "n" = int 3
  param "String" "label" = "go"
.end

.method @loop
  name "loop"
  flags need_activation
  .body
  .trait slot "count" id 1 : "int"
    getlocal0
    pushscope
    newactivation
    pushscope
    pushint 100000
    setlocal1
  again:
    label
    getlocal1
    decrement_i
    dup
    setlocal1
    pushbyte 0
    ifgt again
    getlocal1
    lookupswitch zero zero one
  zero:
    pushnan
    returnvalue
  one:
    pushdouble 2.5
    returnvalue
  catch:
    newcatch 0
    pop
    pushstring "caught\n"
    returnvalue
  .handler again zero catch type "Error" name "e"
.end

.class @tile qname(package "game", "Tile")
  extends "Object"
  flags sealed
  slot qname(private "Tile", "pos") id 1 : "int" = int -1
  method qname(package "game", "tick") disp 1 @tick metadata @ev
  static const "SIZE" id 1 : "uint" = uint 4000000000
.end

.script
  init @main
  class qname(package "game", "Tile") id 1 @tile
.end

.method @main
  .body
    getlocal0
    pushscope
    getscopeobject 0
    getlex "Object"
    pushscope
    getlex "Object"
    newclass @tile
    popscope
    initproperty qname(package "game", "Tile")
    findpropstrict multiname("trace", [package "", package "game"])
    newfunction @loop
    callpropvoid multiname("trace", [package "", package "game"]) 1
    getlocal0
    pushstring "Tile"
    getproperty multinamel([package ""])
    pop
    returnvoid
.end
