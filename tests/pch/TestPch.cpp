// The translation unit that builds the tests' precompiled header; it has no
// code of its own.
