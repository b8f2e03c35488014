// The JSON texts of the engine's requests (GBK; sent in UTF-8). Each carries
// the secret as "token:" + secret, the first element of "params". Every value
// goes in as JSON string content (see rpc_body_text.h).
#pragma once

#include "base/text.h"

namespace qinglan {

// The options of a new download. An empty text takes the default where one
// is named; the others go into the request as empty strings.
struct AddUriOptions {
    Text out;  // the file name; without it the engine names the file
    // The folder, exactly as the user typed it. A "\" is a character of a name
    // on this system, not a separator: turned into "/" (as a Windows folder
    // needs), "…/back\slash/" would have the package saved in "…/back/slash/".
    Text dir;
    Text referer;
    Text header;
    Text userAgent;
    Text continueDownload;  // "true"
    Text fileAllocation;    // "prealloc"
    Text split;             // "32"
};

// aria2.addUri for one address: the tab-indented form with "out" when a file
// name is given, the blank-separated form without it otherwise. Lines end in
// CR LF.
Text AddUriBody(const Text& url, const AddUriOptions& options, const Text& secret);

// aria2.tellStatus of one task, asking for the members the status needs and
// a few more.
Text TellStatusBody(const Text& taskId, const Text& secret);

// One-line bodies without blanks.
Text GetVersionBody(const Text& secret);
Text ShutdownBody(const Text& secret);
Text ForceRemoveBody(const Text& taskId, const Text& secret);
Text RemoveDownloadResultBody(const Text& taskId, const Text& secret);

}  // namespace qinglan
