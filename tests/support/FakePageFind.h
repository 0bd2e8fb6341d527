#pragma once

#include <vector>

#include "core/web/PageFind.h"

namespace mirl::test {

// The search of a page alone: it records the searches it is asked for and lets the test give
// the engine's answers.
class FakePageFind final : public PageFind {
public:
    void find(const FindRequest& request) override { finds.push_back(request); }
    void hideFindResults() override { ++findResultsHidden; }
    void answerFind(const FindAnswer& answer) { findAnswered_.emit(answer); }

    std::vector<FindRequest> finds;
    int findResultsHidden = 0;
};

}  // namespace mirl::test
