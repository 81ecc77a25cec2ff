function value(): int { return 1; }
print(value());
