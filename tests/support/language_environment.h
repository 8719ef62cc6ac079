// The language variables of the C library (LC_ALL, LC_MESSAGES, LANG and
// GNU's LANGUAGE) for one test: all unset at construction, put back as they
// were at destruction. Programs the test starts inherit them.
#pragma once

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

namespace brs::test {

class LanguageEnvironment {
public:
    LanguageEnvironment() {
        for (size_t i = 0; i < kVariables.size(); ++i) {
            if (const char* value = std::getenv(kVariables[i])) saved_[i] = value;
            unsetenv(kVariables[i]);
        }
    }
    ~LanguageEnvironment() {
        for (size_t i = 0; i < kVariables.size(); ++i) {
            if (saved_[i]) {
                setenv(kVariables[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(kVariables[i]);
            }
        }
    }
    LanguageEnvironment(const LanguageEnvironment&) = delete;
    LanguageEnvironment& operator=(const LanguageEnvironment&) = delete;

    void set(const char* variable, const char* value) { setenv(variable, value, 1); }
    // A German user: LANG=de_DE.UTF-8 and nothing over it.
    void german() { set("LANG", "de_DE.UTF-8"); }

private:
    static constexpr std::array<const char*, 4> kVariables = {"LANGUAGE", "LC_ALL", "LC_MESSAGES",
                                                              "LANG"};
    std::array<std::optional<std::string>, kVariables.size()> saved_;
};

}  // namespace brs::test
