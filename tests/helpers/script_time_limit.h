// Shortens the script engines' time limit for the engines made while it
// lives, so that tests of scripts that never end take a moment, not seconds.
#pragma once

#include <chrono>

#include "platform/script/script_control.h"

namespace qinglan {

class ShortScriptTimeLimit {
public:
    explicit ShortScriptTimeLimit(std::chrono::milliseconds limit = std::chrono::milliseconds(200)) {
        platform::ScriptControl::SetTimeLimitForNewControls(limit);
    }
    ~ShortScriptTimeLimit() {
        platform::ScriptControl::SetTimeLimitForNewControls(platform::ScriptControl::kTimeLimit);
    }
    ShortScriptTimeLimit(const ShortScriptTimeLimit&) = delete;
    ShortScriptTimeLimit& operator=(const ShortScriptTimeLimit&) = delete;
};

}  // namespace qinglan
