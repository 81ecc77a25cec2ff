/* The standard headers of the libraries' C files, precompiled once. */
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
