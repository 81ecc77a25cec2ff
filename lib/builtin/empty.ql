// A script that defines nothing; it keeps the block's script numbering.
