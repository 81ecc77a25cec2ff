/* The C object of the libraries' precompiled header; it defines nothing. */
