// The runtime qlplay's players link: a shared library whose objects all come
// from the archives it takes whole (see CMakeLists.txt); this file only
// gives the library a source of its own.
