// The translation unit the translated blocks' precompiled header is made from.
