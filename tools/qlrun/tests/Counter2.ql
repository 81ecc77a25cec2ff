function value(): int { return 2; }
print(value());
