/* Includes zorvel.h and nothing else, for the check of the data model. */
#include "zorvel.h"
