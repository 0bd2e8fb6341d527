/*
 * Sends a table of field kinds, settings and saved logins through two functions in sequence, the
 * result of the first feeding the second, and then checks that ending a picker can be repeated.
 */
#include <gtest/gtest.h>

#include "core/passwords/SystemPasswordPicker.h"

using namespace mirl;

TEST(SystemPasswordPicker, AFieldIsOfferedToThePickerOnlyWithTheSettingOnAndAPickerThere) {
    struct Case {
        const char* name;
        std::optional<std::string> fieldKind;
        // An absent setting counts as off: the first two rows expect the same result.
        std::optional<bool> setting;
        bool supported;
        std::vector<std::string> usernames;
        std::optional<std::string> systemField;
        bool offered;
    };
    const std::vector<std::string> saved{"ada"};
    const Case cases[] = {
        {"setting absent", "password", std::nullopt, true, {}, std::nullopt, false},
        {"setting off", "password", false, true, {}, std::nullopt, false},
        {"no picker on the system", "password", true, false, {}, std::nullopt, false},
        {"a password field", "password", true, true, {}, "password", true},
        {"a username field", "username", true, true, {}, "username", true},
        {"another kind of field", "email", true, true, {}, "email", false},
        {"another kind with saved logins", "email", true, true, saved, "email", true},
        {"no field kind", std::nullopt, true, true, {}, std::nullopt, false},
        {"saved logins without a picker", "password", false, false, saved, std::nullopt, true},
        // What Linux gives: no picker, so only saved logins make an offer.
        {"here, saved logins", "password", true, SystemPasswordPicker::isSupported(), saved, std::nullopt,
         true},
        {"here, none saved", "password", true, SystemPasswordPicker::isSupported(), {}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The first call decides which kind of field the system picker may be told about, the
        // second weighs that against the saved usernames. With "email", the setting on and a
        // picker there, the first gives "email", yet there is no offer until "ada" is among the
        // usernames.
        const auto field = fillOfferSystemField(c.fieldKind, c.setting, c.supported);
        EXPECT_EQ(field, c.systemField) << c.name;
        EXPECT_EQ(makesFillOffer(c.usernames, field), c.offered) << c.name;
    }
}

TEST(SystemPasswordPicker, FinishingTwiceIsFinishingOnce) {
    SystemPasswordPicker picker;
    EXPECT_FALSE(picker.finished());
    picker.finish();
    // The repeated call must leave the same state as a single one.
    picker.finish();
    EXPECT_TRUE(picker.finished());
}
