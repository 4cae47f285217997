/*
 * Turns a reason number into a static string from the shared table. A number without a row still
 * gives a non-null pointer, and callers must not free the result.
 */
#include "header/reason_table.h"
#include "zorvel.h"

extern "C" ZORVEL_API const char *Zorvel_ReasonName(int32_t reason) {
    const zorvel::ReasonRow *row = zorvel::FindReason(reason);
    return row != nullptr ? row->name : "";
}

extern "C" ZORVEL_API const char *Zorvel_ReasonText(int32_t reason) {
    const zorvel::ReasonRow *row = zorvel::FindReason(reason);
    return row != nullptr ? row->text : "";
}
