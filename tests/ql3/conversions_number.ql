// To Number, int and uint from other types; parseInt and parseFloat.
print(Number("42"), Number(" 3.5 "), Number(""), Number("abc"), Number("0x1F"), Number(true), Number(null), Number(undefined));
print(int("12"), int(3.99), int(-3.99), int("abc"), int(4294967301));
print(uint(-1), uint(3.7), uint("7"));
print(parseInt("12px"), parseInt("ff", 16), parseFloat("3.25e2x"), isNaN(parseInt("x")));
