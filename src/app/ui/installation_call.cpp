#include "app/ui/installation_call.h"

#include "app/install/install_package.h"

namespace qinglan {

std::function<void()>& InstallationTestHook() {
    static std::function<void()> hook;
    return hook;
}

void HandToInstallation() {
    if (InstallationTestHook()) {
        InstallationTestHook()();
        return;
    }
    InstallPackage();
}

}  // namespace qinglan
