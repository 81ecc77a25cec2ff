// One line of output: the smallest program that shows the size of an
// emitted executable.
print("hi");
