// Recursive and mutually recursive functions.
function fib(n: int): int { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
function isEven(n: int): Boolean { return n == 0 ? true : isOdd(n - 1); }
function isOdd(n: int): Boolean { return n == 0 ? false : isEven(n - 1); }
print(fib(20), isEven(10), isOdd(7), isEven(7));
function hanoi(n: int, from: String, to: String, via: String, moves: Array): void {
    if (n == 0) return;
    hanoi(n - 1, from, via, to, moves);
    moves.push(from + to);
    hanoi(n - 1, via, to, from, moves);
}
var moves: Array = [];
hanoi(3, "A", "C", "B", moves);
print(moves.length, moves.join(" "));
