var x = <a><b></a>;
var y = <a b=c/>
var z = <a {1 +}>
function f() {
  var w = <doc>
    <x a="1" b=2>&amp; text</x>
  </doc>; w++
}
var ok = 1 2
