#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/privacy/ContentRuleStore.h"

namespace mirl::test {

// A compiled list of the fake store: the identifier and the number of rules it was made from.
struct FakeRuleList final : ContentRuleList {
    FakeRuleList(std::string identifier, std::size_t rules) : identifier(std::move(identifier)), rules(rules) {}
    std::string identifier;
    std::size_t rules;
};

// A content rule store in memory that answers at once, or holds its lookups and compilations
// until the test lets them finish, in any order.
class FakeContentRuleStore final : public ContentRuleStore {
public:
    void lookUp(const std::string& identifier, std::function<void(ContentRuleListRef)> done) override {
        lookUps.push_back(identifier);
        auto answer = [this, identifier, done = std::move(done)] {
            auto found = stored.find(identifier);
            done(found == stored.end() || failsLookUps ? nullptr : found->second);
        };
        if (holdsLookUps)
            heldLookUps.push_back(std::move(answer));
        else
            answer();
    }

    void compile(const std::string& identifier, std::string json,
                 std::function<void(ContentRuleListRef, std::exception_ptr)> done) override {
        compiled.push_back(identifier);
        auto finish = [this, identifier, json = std::move(json), done = std::move(done)] {
            if (failsCompiles) return done(nullptr, std::make_exception_ptr(std::runtime_error("the rules are broken")));
            if (answersEmpty) return done(nullptr, nullptr);
            auto list = std::make_shared<FakeRuleList>(identifier, parseJson(json).size());
            stored[identifier] = list;
            done(list, nullptr);
        };
        if (holdsCompiles)
            held.push_back(std::move(finish));
        else
            finish();
    }

    void identifiers(std::function<void(std::vector<std::string>)> done) override {
        std::vector<std::string> all;
        for (const auto& [identifier, list] : stored) all.push_back(identifier);
        done(all);
    }

    void remove(const std::string& identifier, std::function<void()> done) override {
        removed.push_back(identifier);
        stored.erase(identifier);
        done();
    }

    // Moves a list of `shipped` into the store, as the program's own compiled lists are.
    void seed(const std::string& identifier, std::function<void(bool)> done) override {
        seeds.push_back(identifier);
        auto found = shipped.find(identifier);
        if (found == shipped.end()) return done(false);
        stored[identifier] = found->second;
        done(true);
    }

    // Answers the held lookup at `index` (in the order they were asked for).
    void answerHeldLookUp(std::size_t index) {
        auto answer = std::move(heldLookUps.at(index));
        heldLookUps.at(index) = nullptr;
        if (answer) answer();
    }

    // Finishes the held compilation at `index` (in the order they were asked for).
    void finishHeld(std::size_t index) {
        auto finish = std::move(held.at(index));
        held.at(index) = nullptr;
        if (finish) finish();
    }

    std::map<std::string, ContentRuleListRef> stored;
    std::vector<std::string> lookUps;
    std::vector<std::string> compiled;
    std::vector<std::string> removed;
    // What the store seeds from, and the identifiers it was asked to seed.
    std::map<std::string, ContentRuleListRef> shipped;
    std::vector<std::string> seeds;
    std::vector<std::function<void()>> held;
    std::vector<std::function<void()>> heldLookUps;
    bool holdsCompiles = false;
    bool holdsLookUps = false;
    bool failsLookUps = false;
    bool failsCompiles = false;
    bool answersEmpty = false;
};

}  // namespace mirl::test
