// What happens to an error that escapes the start-up steps themselves.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace app {

// "Exception <kind> in module <executable> at <address>." and, on the next
// line, the message with "." appended unless it already ends with one.
std::string LastResortText(std::exception_ptr error);

// Runs `startup`; an error escaping it is written to standard error and
// shown in a box titled "Application Error", and the result is 1.
int RunWithLastResort(const std::function<void()>& startup);

}  // namespace app
