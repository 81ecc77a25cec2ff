// A library nobody depends on.
#pragma once
int other();
