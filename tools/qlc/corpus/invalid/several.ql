var x = 1 2
function f( { }
class C { var }
