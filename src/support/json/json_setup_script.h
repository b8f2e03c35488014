// The script that every JSON document adds to a new engine: the helper
// functions the document's statements call, and the JSON members.
#pragma once

#include "base/text.h"

namespace qinglan {

// get__count, get__name_All, get__extend and the JSON part.
const Text& JsonSetupScript();
// get__nodeValue followed by everything of JsonSetupScript().
const Text& JsonSetupScriptEx();

}  // namespace qinglan
