// "pixeldrain": the file id ends the share address; the file API serves it.
#include "app/common/carried_configuration.h"
#include "resolvers/resolvers.h"
#include "support/text/text_cutting.h"

namespace qinglan {

Text ResolvePixeldrainLink(const Text& shareAddress) {
    return EndpointAddress("pixeldrain") + "/api/file/" + TextRightOf(shareAddress, "/") + "?download";
}

}  // namespace qinglan
