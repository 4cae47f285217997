/* C99 has no static assertion: a negative array size stops the build. */
#define ZORVEL_LAYOUT(name, condition) typedef char zorvel_layout_##name[(condition) ? 1 : -1];
#include "layout_checks.h"
