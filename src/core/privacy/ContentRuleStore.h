#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "core/web/PageScripts.h"

namespace mirl {

// Where the web engine keeps compiled content rule lists by identifier, across runs. Every
// completion runs once, on the main thread.
class ContentRuleStore {
public:
    virtual ~ContentRuleStore() = default;

    // The list stored under `identifier`; none when there is none or the lookup failed.
    virtual void lookUp(const std::string& identifier, std::function<void(ContentRuleListRef)> done) = 0;
    // Compiles rule JSON and stores it under `identifier`: the list, or the failure (an
    // exception whose message describes it) and no list.
    virtual void compile(const std::string& identifier, std::string json,
                         std::function<void(ContentRuleListRef, std::exception_ptr)> done) = 0;
    // The identifiers of every stored list; empty when they can't be read.
    virtual void identifiers(std::function<void(std::vector<std::string>)> done) = 0;
    // Removes the list stored under `identifier`; `done` runs whether or not there was one.
    virtual void remove(const std::string& identifier, std::function<void()> done) = 0;
    // Puts the compiled list that comes with the program under `identifier` into the store, when
    // one comes with it; `done` gets whether it did. It may still fail to look up (an engine of
    // another version). A store that comes with no compiled lists seeds nothing.
    virtual void seed(const std::string& identifier, std::function<void(bool seeded)> done) {
        (void)identifier;
        done(false);
    }
};

}  // namespace mirl
