// The translation unit the -Og translated blocks' precompiled header is made from.
