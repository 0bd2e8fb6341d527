#pragma once

#include <memory>
#include <string>

#include "core/passwords/PasswordSaving.h"

namespace mirl {

// The owner's check through polkit on the system bus: the desktop's authentication agent asks
// for the user's own password for the action "app.quorvel.mirl.save-password" (its policy file
// comes with the program). Where no authority or agent answers, the check fails and says why.
class PolkitOwnerAuthentication : public OwnerAuthentication {
public:
    // The polkit action of each purpose, declared in the program's policy file.
    static const char* actionID(Purpose purpose);

    void evaluate(Purpose purpose, const std::string& reason, std::shared_ptr<AuthenticationContext> context,
                  std::function<void(Result)> done) override;
};

}  // namespace mirl
