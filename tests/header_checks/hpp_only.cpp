// Includes zorvel.hpp and nothing else, for the checks of the language
// standard and the data model.
#include "zorvel.hpp"
