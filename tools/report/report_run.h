// zorvel-inspect --report: after the totals pass over the inputs, a second
// pass for the time axis, then documents and pictures read again where
// they lie, and the page written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "event_handler.h"
#include "inspect_options.h"
#include "page_file.h"

namespace zorvel::report {

// The most pictures --report-pictures takes, and the bytes of JPEG a page
// holds at most (the page stays below 8 MiB for a day of recording).
inline constexpr size_t kMostPictures = 1000;
inline constexpr size_t kPictureBudget = size_t{2} << 20;

// Writes the page of the run that counted `totals` into `page`, reading
// each input again up to the bytes the totals pass took of it (`taken`, in
// the order of options.inputs). False with `problem` set ("NAME: ...") when
// the page could not be written, or when an input was cut shorter while it
// was read (the message names it and the offset where its bytes ended):
// then no page is put under the page's name.
bool WriteReport(const inspect::InspectOptions &options, const inspect::Totals &totals,
                 const std::vector<uint64_t> &taken, PageFile &page, std::string &problem);

}  // namespace zorvel::report
