// Printed forms of Numbers, limits of the numeric types, Number methods.
print(100, 1e3, 1.0, 123.456, -0.0001, 1 / 7, 2e-7, 1.5e300 * 1e10);
print(Number.MAX_VALUE, Number.MIN_VALUE);
print(int.MAX_VALUE, int.MIN_VALUE, uint.MAX_VALUE);
print((3.14159).toFixed(2), (255).toString(2), (255).toString(16));
