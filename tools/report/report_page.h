// The report page: one HTML file that holds its data, styles, script and
// charting library, so that it opens anywhere with no network and nothing
// beside it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zorvel::report {

// The page for `data` (what page.js reads: inputs, summary, axis, lanes,
// documents, damage, pictures) titled `title`.
std::string ReportPage(const nlohmann::ordered_json &data, const std::string &title, const std::string &generator);

}  // namespace zorvel::report
