var s = "open
var t = /re
/* never closed
