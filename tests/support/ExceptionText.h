#pragma once

#include <functional>
#include <string>

#include "storage/Exceptions.h"

namespace q4::test {

// The message of the core's exception that action throws, or "(no exception)".
inline std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no exception)";
}

}  // namespace q4::test
