/*
 * Turns an exception that got past start-up into a text and an exit status. RunWithLastResort
 * passes what it caught to LastResortText, which rethrows it to learn its type, address and
 * message. The text goes to standard error first, so it is out before a message box is tried.
 */
#include "app/LastResort.h"

#include "toolkit/Application.h"
#include "toolkit/GObjectPtr.h"
#include "toolkit/MessageBox.h"

#include <cxxabi.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <typeinfo>

namespace app {

namespace {

std::string Demangle(const char* mangled)
{
    int status = 0;
    // The demangled name is malloc memory, hence free; a name that cannot be demangled is returned
    // as it came.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && name ? name.get() : mangled;
}

}  // namespace

std::string LastResortText(std::exception_ptr error)
{
    std::string kind = "unknown";
    const void* address = nullptr;
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        kind = Demangle(typeid(e).name());
        address = &e;
        message = toolkit::ExceptionMessage(error);
    } catch (...) {
        // Anything not derived from std::exception keeps a null address and an empty message: a
        // thrown int gives kind "int", sixteen zeros and a lone "." as message.
        if (const std::type_info* type = abi::__cxa_current_exception_type()) kind = Demangle(type->name());
    }
    if (message.empty() || message.back() != '.') message += '.';
    char where[32];
    std::snprintf(where, sizeof where, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
    return "Exception " + kind + " in module " + toolkit::ExecutableName() + " at " + where + ".\n" + message;
}

int RunWithLastResort(const std::function<void()>& startup)
{
    try {
        startup();
        return 0;
    } catch (...) {
        const std::string text = LastResortText(std::current_exception());
        std::fprintf(stderr, "%s\n", text.c_str());
        // There is no default display when GTK could not open one, and then no box can be shown.
        if (gdk_display_get_default()) {
            try {
                toolkit::ShowMessageBox(nullptr, {"Application Error", text});
            } catch (...) {
            }
        }
        return 1;
    }
}

}  // namespace app
