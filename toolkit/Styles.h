// Named visual styles compiled into the program (GTK style sheets).
#pragma once

#include <string>

namespace toolkit {

class TStyleManager {
public:
    // Makes the style sheet at `resourcePath` available as `name`.
    static void Register(const std::string& name, const std::string& resourcePath);
    // Applies the named style (names compare without regard to case). When
    // none has that name: reports "Style '<name>' not found" in a box with
    // a Close button if asked to, keeps the plain look, returns false.
    static bool TrySetStyle(const std::string& name, bool showErrorDialog = true);
    // Name of the style in use; empty for the plain look.
    static std::string ActiveStyle();
};

}  // namespace toolkit
