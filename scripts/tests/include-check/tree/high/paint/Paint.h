// A source group of high that its other groups build on.
#pragma once
int paint();
