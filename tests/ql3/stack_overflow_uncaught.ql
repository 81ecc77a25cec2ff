// Recursion that no handler catches ends the program with error 1023.
function down(n: int): int { return down(n + 1) + 1; }
print("before");
down(0);
print("not reached");
