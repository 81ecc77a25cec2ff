// The translation unit that builds the benchmarks' precompiled header; it
// has no code of its own.
