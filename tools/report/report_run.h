// zorvel-inspect --report: after the totals pass over the inputs, a second
// pass for the time axis, then documents and pictures read again where
// they lie, and the page written.
#pragma once

#include <cstddef>
#include <string>

#include "event_handler.h"
#include "page_file.h"
#include "viewer_options.h"

namespace zorvel::report {

// The most pictures --report-pictures takes, and the bytes of JPEG a page
// holds at most (the page stays below 8 MiB for a day of recording).
inline constexpr size_t kMostPictures = 1000;
inline constexpr size_t kPictureBudget = size_t{2} << 20;

// Writes the page of the run that counted `totals` into `page`; false
// with page.Problem() set when it could not be written.
bool WriteReport(const inspect::InspectOptions &options, const inspect::Totals &totals, PageFile &page);

}  // namespace zorvel::report
