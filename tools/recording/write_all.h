// Writes every byte to a descriptor, retrying a write that a signal
// interrupted (EINTR): the stop signals come without SA_RESTART, so that
// blocking reads return, and a write blocked on a full pipe must not fail
// for it.
#pragma once

#include <cstddef>

namespace zorvel::recording {

// False with errno set when a write fails for another reason.
bool WriteAll(int fd, const void *bytes, size_t size);

}  // namespace zorvel::recording
