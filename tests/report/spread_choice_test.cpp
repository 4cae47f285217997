// Which key frames get pictures: up to N, nearest to N instants evenly
// spread over the span, each taken once, in order of time.
#include <gtest/gtest.h>

#include "key_frame_pictures.h"

namespace {

using zorvel::report::SpreadChoice;

struct Case {
    const char *what;
    std::vector<int64_t> times;
    size_t count;
    int64_t earliest, latest;
    std::vector<size_t> chosen;
};

TEST(ReportPictures, SpreadOverTheSpan) {
    const Case cases[] = {
        {"evenly spread, nearest to 1.5, 4.5 and 7.5", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, 0, 9, {2, 5, 8}},
        {"fewer frames than pictures: every one", {5, 1, 3}, 10, 0, 9, {1, 2, 0}},
        {"none asked for", {1, 2, 3}, 0, 0, 9, {}},
        {"no frames", {}, 3, 0, 9, {}},
        {"a cluster: a frame taken twice gives way to its nearest free neighbour", {0, 0, 0, 100}, 3, 0, 100, {1, 2, 3}},
        {"out of order in the stream (a clock jump): by time", {90, 10, 50}, 2, 0, 100, {1, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SpreadChoice(c.times, c.count, c.earliest, c.latest), c.chosen) << c.what;
    }
}

}  // namespace
