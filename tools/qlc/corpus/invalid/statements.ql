if (a { b }
for (var k in) x
switch (x) { foo; case 1: }
