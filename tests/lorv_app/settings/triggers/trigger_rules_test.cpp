// Password-trigger rules as the page checks and saves them: the problems a
// form can have (a table), and what the keychain is asked to do.

#include <gtest/gtest.h>

#include "lorv_app/settings/triggers/trigger_rules.hpp"

namespace {

namespace tr = lorv_app::settings::triggers;
using lorv_core::config::PasswordTrigger;

tr::TriggerTexts texts(std::string pattern, std::string credential, std::string secret = "pw", std::string cooldown = "") {
    tr::TriggerTexts t;
    t.pattern = std::move(pattern);
    t.credential = std::move(credential);
    t.secret = std::move(secret);
    t.cooldown = std::move(cooldown);
    return t;
}

TEST(TriggerRules, TheFirstProblemOfAFormIsNamed) {
    struct Case {
        const char* what;
        tr::TriggerTexts t;
        bool editing, has_secret;
        const char* error;  // none: saved
    };
    auto regex = [](tr::TriggerTexts t) {
        t.regex = true;
        return t;
    };
    const Case cases[] = {
        {"no pattern", texts("  ", "c"), false, false, "Enter a pattern to match."},
        {"no credential", texts("Password:", " "), false, false, "Enter a keyring credential name."},
        {"bad regex", regex(texts("(unclosed", "c")), false, false, "That pattern is not a valid regular expression."},
        {"bad regex off", texts("(unclosed", "c"), false, false, nullptr},
        {"negative cooldown", texts("p", "c", "pw", "-5"), false, false, "Cooldown must be a number of milliseconds."},
        {"fraction cooldown", texts("p", "c", "pw", "1.5"), false, false, "Cooldown must be a number of milliseconds."},
        {"new without secret", texts("p", "c", ""), false, false, "Enter the secret to store in the keyring."},
        {"edited without secret", texts("p", "c", ""), true, false, nullptr},
        {"new with a stored secret", texts("p", "c", ""), false, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = tr::check_trigger(c.t, c.editing, c.has_secret);
        if (c.error) {
            EXPECT_FALSE(got.rule);
            EXPECT_EQ(got.error, c.error);
        } else {
            EXPECT_TRUE(got.rule);
        }
    }
    auto saved = tr::check_trigger(texts(" Password: ", " su ", " p w ", "+250"), false, false).rule;
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pattern, "Password:");
    EXPECT_EQ(saved->credential, "su");
    EXPECT_EQ(saved->cooldown_ms, 250u);
    EXPECT_EQ(tr::check_trigger(texts("p", "c"), false, false).rule->cooldown_ms, 1500u);
}

TEST(TriggerRules, ARenameMovesTheSecretAndTheOldEntryGoesOnlyWhenUnused) {
    PasswordTrigger rule;
    rule.credential = "new";
    PasswordTrigger other;
    other.credential = "old";
    // Typed secret: stored under the new credential; the old entry goes.
    auto steps = tr::save_steps(rule, "s", "old", true, {rule}, 0);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].secret, "s");
    EXPECT_EQ(steps[1].account, "old");
    EXPECT_FALSE(steps[1].secret);
    // Nothing typed: the stored one moves; another rule keeps the old entry.
    steps = tr::save_steps(rule, "", "old", true, {rule, other}, 0);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].move_from, "old");
    EXPECT_TRUE(steps[0].keep_source);
    // Same credential, nothing typed: nothing to do.
    EXPECT_TRUE(tr::save_steps(other, "", "old", true, {other}, 0).empty());
    // Deleting one of two rules sharing a credential keeps its entry.
    EXPECT_FALSE(tr::delete_step({other, other}, 0));
    EXPECT_EQ(tr::delete_step({other, rule}, 0)->account, "old");
    PasswordTrigger unnamed;
    unnamed.pattern = "Password:";
    unnamed.name = "  ";
    EXPECT_EQ(tr::rule_label(unnamed), "Password:");
}

}  // namespace
