// A failed Result cannot be made from Status::ok: with FROM_OK this must not
// compile (C++20 checks the constant while compiling).
#include "zorvel.hpp"

zorvel::Result<int> Refuse();

zorvel::Result<int> Refuse() {
#ifdef FROM_OK
    return zorvel::Status::ok;
#else
    return zorvel::Status::error;
#endif
}
