; The small class library the translated-code tests run over (the one the
; object-model tests read), as a block for qaot to import.
.class @object "Object"
.end
.class @class "Class"
  extends "Object"
  flags final
.end
.class @function "Function"
  extends "Object"
.end
.class @int "int"
  extends "Object"
  flags final
.end
.class @number "Number"
  extends "Object"
  flags final
.end
.class @string "String"
  extends "Object"
  flags final
.end
.class @vector "Vector"
  extends "Object"
.end
.class @vobject "Vector$object"
  extends "Object"
.end
.class @vint "Vector$int"
  extends "Object"
.end
.class @boolean "Boolean"
  extends "Object"
  flags final
.end
.class @uint "uint"
  extends "Object"
  flags final
.end
.method @ifaceInit
.end
.class @iface "IThing"
  flags interface
  iinit @ifaceInit
.end
.method @main
  .body
    getlocal0
    pushscope
    returnvoid
.end
.script
  init @main
  class "Object" id 1 @object
  class "Class" id 2 @class
  class "Function" id 3 @function
  class "int" id 4 @int
  class "Number" id 5 @number
  class "Vector" id 6 @vector
  class "Vector$object" id 7 @vobject
  class "Vector$int" id 8 @vint
  class "IThing" id 9 @iface
  class "String" id 10 @string
  class "Boolean" id 11 @boolean
  class "uint" id 12 @uint
.end
