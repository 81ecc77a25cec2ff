// Calling a value that is not a function, uncaught.
var notAFunction: * = 42;
print("calling");
notAFunction();
print("never");
