// Compiles the shared layout list as C++, where a failing check names its layout.
#define ZORVEL_LAYOUT(name, condition) static_assert(condition, "layout of " #name);
#include "layout_checks.h"
