// The lower floor.
#pragma once
int low();
