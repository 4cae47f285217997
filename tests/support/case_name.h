// GoogleTest name generator for tables of cases with a `what` text.
#pragma once

#include <cctype>
#include <string>

namespace zorvel::test {

struct CaseName {
    template <typename Info>
    std::string operator()(const Info &info) const {
        std::string name = info.param.what;
        for (char &c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    }
};

}  // namespace zorvel::test
