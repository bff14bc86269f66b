#include "app/RenderingPolicy.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace app {

namespace {

// Kernel drivers that expose a render node but draw nothing in hardware.
bool IsSoftwareDriver(const std::string& driver)
{
    return driver == "vgem" || driver == "vkms" || driver == "simpledrm";
}

bool HasGpuRenderNode()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev/dri", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("renderD", 0) != 0) continue;
        if (access(entry.path().c_str(), R_OK | W_OK) != 0) continue;
        const fs::path driver = fs::read_symlink("/sys/class/drm/" + name + "/device/driver", ec);
        if (ec || !IsSoftwareDriver(driver.filename().string())) return true;
    }
    return false;
}

}  // namespace

RenderingPolicy ChooseRenderingPolicy()
{
    static const RenderingPolicy policy = [] {
        const bool software = !HasGpuRenderNode();
        return RenderingPolicy{software, software ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                                  : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS};
    }();
    return policy;
}

void ApplyRenderingPolicy()
{
    if (!ChooseRenderingPolicy().softwareOnly) return;
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    // Nothing draws with GL then: GDK is kept from loading Mesa at all.
    g_setenv("GDK_DEBUG", "gl-disable", FALSE);
}

}  // namespace app
