#include "app/install/install_package.h"

namespace qinglan {

// Until the installation is built, a complete package stays where it is.
void InstallPackage() {}

}  // namespace qinglan
