#include "report_page.h"

#include <string_view>

namespace zorvel::report {

// Built in from page.html, page.css, page.js and the charting library.
extern const std::string_view kPageHtml;
extern const std::string_view kPageCss;
extern const std::string_view kPageScript;
extern const std::string_view kChartLibrary;
extern const std::string_view kChartLicence;

namespace {

// Text that cannot end the element it stands in, nor open a comment.
std::string Escaped(std::string_view text, bool markup) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '<') {
            out += markup ? "&lt;" : "\\u003c";
        } else if (c == '&' && markup) {
            out += "&amp;";
        } else if (c == '>' && markup) {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string ReportPage(const nlohmann::ordered_json &data, const std::string &title, const std::string &generator) {
    // Inside a script element "</" would end it: JSON spells every "<" as \u003c.
    const std::string json = Escaped(data.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), false);
    std::string licence(kChartLicence);
    for (size_t at = 0; (at = licence.find("--", at)) != std::string::npos;) {
        licence.replace(at, 2, "- -");  // a comment cannot hold "--"
    }
    const std::string_view page = kPageHtml;
    // Each mark is filled once, in the order they stand, so that no text put in is read as a mark.
    std::string out;
    out.reserve(page.size() + json.size() + kChartLibrary.size() + kPageScript.size() + kPageCss.size() + licence.size());
    struct Fill {
        std::string_view mark;
        std::string with;
    };
    const Fill fills[] = {
        {"@GENERATOR@", Escaped(generator, true)}, {"@TITLE@", Escaped(title, true)}, {"@STYLE@", std::string(kPageCss)},
        {"@TITLE@", Escaped(title, true)},         {"@DATA@", json},
        {"@LIBRARY_NOTICE@", "The charts are drawn by Chart.js, included below under its licence:\n" + licence},
        {"@LIBRARY@", std::string(kChartLibrary)}, {"@SCRIPT@", std::string(kPageScript)},
    };
    size_t from = 0;
    for (const Fill &fill : fills) {
        const size_t at = page.find(fill.mark, from);
        if (at == std::string::npos) {
            continue;
        }
        out.append(page.substr(from, at - from));
        out += fill.with;
        from = at + fill.mark.size();
    }
    out.append(page.substr(from));
    return out;
}

}  // namespace zorvel::report
